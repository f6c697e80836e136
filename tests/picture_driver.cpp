// The picture of a problem's values as the plain sweep of whole tables gives
// them (support/reference_solver.hpp), drawn by plot::draw to standard output:
// pictures for the tests that look at them, made without the program.
//   picture_driver N x1 xn a1 a2 k1 c1 k2 c2 k3 c3

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <span>
#include <string_view>

#include "console/text.hpp"
#include "io/writer.hpp"
#include "plot/picture.hpp"
#include "reference_solver.hpp"

namespace {

struct StandardOutput final : sweep::io::Output {
  bool write(std::string_view bytes) override {
    return std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size();
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 12) {
    std::fputs("usage: picture_driver N x1 xn a1 a2 k1 c1 k2 c2 k3 c3\n", stderr);
    return 2;
  }
  sweep::solver::Problem p;
  p.N = static_cast<std::int32_t>(std::strtol(argv[1], nullptr, 10));
  double* const reals[] = {&p.x1, &p.xn, &p.a1, &p.a2, &p.k1, &p.c1, &p.k2, &p.c2, &p.k3, &p.c3};
  for (int i = 0; i < 10; ++i)
    *reals[i] = std::strtod(argv[i + 2], nullptr);
  if (p.N < 1) return 2;
  const sweep::testing::ReferenceTables t = sweep::testing::reference_solve(p);
  const auto N = static_cast<std::size_t>(p.N);
  const std::size_t nodes = N > 3 ? N - 3 : 0;
  const auto envelope = std::make_unique<sweep::plot::Envelope>(3, nodes);
  envelope->begin({.x1 = p.x1, .xn = p.xn});
  envelope->add(std::span(t.Y).subspan(3, nodes), 3);
  namespace text = sweep::console::text;
  const sweep::plot::Words words{.title = text::kPictureTitle,
                                 .x_axis = text::kPictureX,
                                 .y_axis = text::kPictureY,
                                 .band = text::kPictureBand,
                                 .symlog = text::kPictureSymlog,
                                 .nodes = text::kPictureNodes,
                                 .listed = text::kPictureListed,
                                 .non_finite = text::kPictureNonFinite};
  const sweep::plot::Frame frame{.x1 = p.x1, .xn = p.xn, .h = (p.xn - p.x1) / p.N, .N = p.N};
  StandardOutput out;
  sweep::io::Writer writer(out, sweep::io::Writer::Buffer::listing);
  const bool ok = sweep::plot::draw(*envelope, frame, words, writer);
  return ok && std::fflush(stdout) == 0 ? 0 : 1;
}
