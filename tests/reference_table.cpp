// The node values of a problem as the plain sweep of whole tables gives them
// (support/reference_solver.hpp), for scripts that check what the program
// writes: one line a node i = 3 .. N-1, ascending, "i x y" with x = x1 + i h and
// y = Y[i], both as C's %a writes them, so that every bit reads back.
//   reference_table N x1 xn a1 a2 k1 c1 k2 c2 k3 c3

#include <cstdio>
#include <cstdlib>

#include "reference_solver.hpp"

int main(int argc, char** argv) {
  if (argc != 12) {
    std::fputs("usage: reference_table N x1 xn a1 a2 k1 c1 k2 c2 k3 c3\n", stderr);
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
  const double h = (t.Y[N] - t.Y[0]) / static_cast<double>(p.N);
  for (std::size_t i = 3; i < N; ++i)
    std::printf("%zu %a %a\n", i, p.x1 + static_cast<double>(i) * h, t.Y[i]);
  return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}
