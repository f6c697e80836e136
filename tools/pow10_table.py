#!/usr/bin/env python3
"""Writes the table of src/format/pow10_table.hpp: 10^k = P * 2^q for k in
[kMin, kMax], P the 64-bit mantissa rounded down (exact for 0 <= k <= 27).

    tools/pow10_table.py > src/format/pow10_table.hpp
    clang-format -i src/format/pow10_table.hpp
"""
import sys

K_MIN, K_MAX = -303, 313


def mantissa(k):
    # floor(10^k / 2^q) with 2^63 <= P < 2^64.
    if k >= 0:
        num, den = 10**k, 1
    else:
        num, den = 1, 10**-k
    q = num.bit_length() - den.bit_length() - 63
    while True:
        p = (num << -q) // den if q < 0 else num // (den << q)
        if p >= 1 << 64:
            q += 1
        elif p < 1 << 63:
            q -= 1
        else:
            return p, q


def main():
    out = sys.stdout
    out.write("#pragma once\n\n// Written by tools/pow10_table.py, then clang-format; do not edit.\n\n")
    out.write("#include <cstdint>\n\nnamespace sweep::format::pow10 {\n\n")
    out.write(f"inline constexpr int kMin = {K_MIN};\ninline constexpr int kMax = {K_MAX};\n\n")
    out.write("// 10^k = kMantissa[k - kMin] * 2^kExponent[k - kMin], the mantissa rounded down.\n")
    rows = [mantissa(k) for k in range(K_MIN, K_MAX + 1)]
    out.write("inline constexpr std::uint64_t kMantissa[] = {\n")
    for i in range(0, len(rows), 3):
        out.write("    " + " ".join(f"0x{p:016x}u," for p, _ in rows[i:i + 3]) + "\n")
    out.write("};\n\ninline constexpr std::int16_t kExponent[] = {\n")
    for i in range(0, len(rows), 12):
        out.write("    " + " ".join(f"{q}," for _, q in rows[i:i + 12]) + "\n")
    out.write("};\n\n}  // namespace sweep::format::pow10\n")


if __name__ == "__main__":
    main()
