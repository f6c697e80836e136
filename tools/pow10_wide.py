#!/usr/bin/env python3
"""Writes the table of src/format/pow10_wide.hpp: 10^k = (kHigh * 2^64 + kLow) * 2^kExponent
for k in [kMin, kMax], the 128-bit mantissa rounded down (exact for 0 <= k <= 55).

    tools/pow10_wide.py > src/format/pow10_wide.hpp
    clang-format -i src/format/pow10_wide.hpp
"""
import sys

# What %.Ng needs for 1 <= N <= 17 and the normal doubles: 10^(N-1-K) for
# floor(log10 2^-1022) <= K <= floor(log10 2^1023). The shortest text takes
# 10^-292 to 10^324 of it, rounded up (format/digits.cpp); the six-digit
# format the high 64 bits of 10^-303 to 10^308 (format/general6.cpp).
K_MIN, K_MAX = -307, 324


def mantissa(k):
    # floor(10^k / 2^q) with 2^127 <= P < 2^128.
    num, den = (10**k, 1) if k >= 0 else (1, 10**-k)
    q = num.bit_length() - den.bit_length() - 127
    while True:
        p = (num << -q) // den if q < 0 else num // (den << q)
        if p >= 1 << 128:
            q += 1
        elif p < 1 << 127:
            q -= 1
        else:
            return p, q


def main():
    out = sys.stdout
    out.write("#pragma once\n\n// Written by tools/pow10_wide.py, then clang-format; do not edit.\n\n")
    out.write("#include <cstdint>\n\nnamespace sweep::format::pow10_wide {\n\n")
    out.write(f"inline constexpr int kMin = {K_MIN};\ninline constexpr int kMax = {K_MAX};\n\n")
    out.write("// 10^k = (kHigh[k - kMin] 2^64 + kLow[k - kMin]) 2^kExponent[k - kMin], rounded down.\n")
    rows = [mantissa(k) for k in range(K_MIN, K_MAX + 1)]
    for name, part in (("kHigh", lambda p: p >> 64), ("kLow", lambda p: p & ((1 << 64) - 1))):
        out.write(f"inline constexpr std::uint64_t {name}[] = {{\n")
        for i in range(0, len(rows), 3):
            out.write("    " + " ".join(f"0x{part(p):016x}u," for p, _ in rows[i:i + 3]) + "\n")
        out.write("};\n\n")
    out.write("inline constexpr std::int16_t kExponent[] = {\n")
    for i in range(0, len(rows), 12):
        out.write("    " + " ".join(f"{q}," for _, q in rows[i:i + 12]) + "\n")
    out.write("};\n\n}  // namespace sweep::format::pow10_wide\n")


if __name__ == "__main__":
    main()
