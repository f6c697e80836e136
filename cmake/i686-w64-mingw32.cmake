# 32-bit Windows on x86, built with Debian's MinGW-w64 cross compiler and run
# under wine. The POSIX thread model: GoogleTest needs std::mutex.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The arithmetic's flags for 32-bit x86 are the sweep_options target's (CMakeLists.txt).
# The C++ runtime linked in: progonka.exe runs on its own.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

find_program(WINE wine REQUIRED)
find_program(WINESERVER wineserver REQUIRED)
# Tests and test discovery run the programs under wine, in a prefix of the build's
# own, quiet about what it does not implement.
set(SWEEP_WINEPREFIX "${CMAKE_BINARY_DIR}/wineprefix")
set(CMAKE_CROSSCOMPILING_EMULATOR env WINEDEBUG=-all "WINEPREFIX=${SWEEP_WINEPREFIX}" sh
    "${CMAKE_CURRENT_LIST_DIR}/wine-run.sh")
