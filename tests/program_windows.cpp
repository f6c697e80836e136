#include <windows.h>

#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "program.hpp"

namespace sweep::testing {

namespace {

class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE h) : h_(h) {}
  Handle(Handle&& other) noexcept : h_(std::exchange(other.h_, nullptr)) {}
  Handle& operator=(Handle&& other) noexcept {
    std::swap(h_, other.h_);
    return *this;
  }
  ~Handle() { reset(); }
  HANDLE get() const { return h_; }
  void reset() {
    if (h_) CloseHandle(h_);
    h_ = nullptr;
  }

 private:
  HANDLE h_ = nullptr;
};

// A pipe with one end for the child to inherit.
struct Pipe {
  Handle read, write;
};

Pipe make_pipe(bool child_reads) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE r, w;
  if (!CreatePipe(&r, &w, &inherit, 0)) throw std::runtime_error("CreatePipe failed");
  SetHandleInformation(child_reads ? w : r, HANDLE_FLAG_INHERIT, 0);
  return {Handle(r), Handle(w)};
}

void read_all(Handle from, std::string* into) {
  char chunk[4096];
  DWORD n = 0;
  while (ReadFile(from.get(), chunk, sizeof chunk, &n, nullptr) && n > 0)
    into->append(chunk, n);
}

// An argument as the C runtime's parser takes it back: in double quotes where it
// holds a space, a tab or a quote, or is empty; a quote and the backslashes
// before a quote escaped with a backslash each.
std::string quoted(std::string_view arg) {
  if (!arg.empty() && arg.find_first_of(" \t\"") == std::string_view::npos) return std::string(arg);
  std::string q = "\"";
  std::size_t backslashes = 0;
  for (const char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    q.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
    backslashes = 0;
    q += c;
  }
  q.append(2 * backslashes, '\\');  // before the closing quote
  return q + '"';
}

std::wstring wide(std::string_view utf8) {
  std::wstring w(utf8.size(), L'\0');
  w.resize(static_cast<std::size_t>(MultiByteToWideChar(CP_UTF8, 0, utf8.data(),
                                                        static_cast<int>(utf8.size()), w.data(),
                                                        static_cast<int>(w.size()))));
  return w;
}

// A job that ends its processes when its last handle is closed: by the runner
// when the run is done, or by the system when the test process ends, however it
// ends (killed by CTest's timeout, too). A process the program starts, such as
// the command processor of its pause, is in the job as well.
Handle job_ending_on_close() {
  Handle job(CreateJobObjectW(nullptr, nullptr));
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (!job.get() || !SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits,
                                             sizeof limits))
    throw std::runtime_error("cannot make a job for the program");
  return job;
}

// Runs a command line (UTF-8) with its standard streams on pipes, in a job of
// its own. Output that cannot be written goes to a pipe whose reading end is
// already closed.
Outcome run_command(std::string_view utf8_command_line, const Invocation& run) {
  std::wstring command_line = wide(utf8_command_line);
  Pipe in = make_pipe(true), out = make_pipe(false), err = make_pipe(false);
  if (run.output_fails) out.read.reset();
  Handle write_only;
  if (run.input_fails) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    const HANDLE nul = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   &inherit, OPEN_EXISTING, 0, nullptr);
    if (nul == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open NUL");
    write_only = Handle(nul);
  }

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = run.input_fails ? write_only.get() : in.read.get();
  startup.hStdOutput = out.write.get();
  startup.hStdError = err.write.get();
  const Handle job = job_ending_on_close();
  PROCESS_INFORMATION process{};
  // Suspended until it is in the job, so that nothing it starts escapes it.
  if (!CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED,
                      nullptr, nullptr, &startup, &process))
    throw std::runtime_error("cannot start " + std::string(utf8_command_line));
  const Handle child(process.hProcess), thread(process.hThread);
  if (!AssignProcessToJobObject(job.get(), child.get())) {
    TerminateProcess(child.get(), 1);
    throw std::runtime_error("cannot put " + std::string(utf8_command_line) + " in a job");
  }
  ResumeThread(thread.get());
  in.read.reset();
  write_only.reset();
  out.write.reset();
  err.write.reset();

  Outcome result;
  std::thread writer([input = run.input, to = std::move(in.write)] {
    std::string_view rest = input;
    DWORD n = 0;
    while (!rest.empty() &&
           WriteFile(to.get(), rest.data(), static_cast<DWORD>(rest.size()), &n, nullptr) && n > 0)
      rest.remove_prefix(n);
  });
  std::thread out_reader;
  if (out.read.get()) out_reader = std::thread(read_all, std::move(out.read), &result.out);
  std::thread err_reader(read_all, std::move(err.read), &result.err);

  const auto limit = std::chrono::duration_cast<std::chrono::milliseconds>(kRunLimit).count();
  if (WaitForSingleObject(child.get(), static_cast<DWORD>(limit)) != WAIT_OBJECT_0) {
    TerminateJobObject(job.get(), 1);
    WaitForSingleObject(child.get(), INFINITE);
    result.ended = "hung";
  }
  writer.join();
  if (out_reader.joinable()) out_reader.join();
  err_reader.join();
  DWORD code = 0;
  if (result.ended.empty() && GetExitCodeProcess(child.get(), &code))
    result.ended = "exit " + std::to_string(code);
  return result;
}

}  // namespace

Outcome run_program(const Invocation& run) {
  std::string command_line = SWEEP_BINARY;
  for (const std::string& arg : run.arguments)
    command_line += ' ' + quoted(arg);
  return run_command(command_line, run);
}

bool locale_available(const char*) {
  return true;
}

// Whatever the command processor writes for "pause" when no key can come: the
// test finds out rather than assumes, since its words follow the system's language.
const std::string& pause_prompt() {
  static const std::string prompt = [] {
    char shell[MAX_PATH];
    const DWORD n = GetEnvironmentVariableA("ComSpec", shell, sizeof shell);
    const std::string command = (n > 0 && n < sizeof shell ? std::string(shell) : "cmd.exe");
    return run_command(command + " /c pause", Invocation{}).out;
  }();
  return prompt;
}

}  // namespace sweep::testing
