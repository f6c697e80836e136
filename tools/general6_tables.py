#!/usr/bin/env python3
"""Writes the tables of src/format/general6_tables.hpp, which the listing's block
formatter (src/format/general6_block.cpp) takes: the scalings 10^(5-X) as doubles
and the layouts of a line.

    tools/general6_tables.py > src/format/general6_tables.hpp
    clang-format -i src/format/general6_tables.hpp
"""
import math
import sys
from fractions import Fraction

# The decimal exponents X of the doubles, floor(log10 |v|) or one below, and the
# next one, which the scaling may take instead. The doubles below 2^-1006 (the
# subnormals among them) are taken times 2^100 first, exactly, and scaled by
# 10^(5-X) 2^-100: 10^(5-X) alone would not be a double for the least X.
X_MIN, X_SMALL_MOST, X_NORMAL_LEAST, X_MOST = -324, -303, -303, 309
SMALL_SHIFT = 100


def rounded_down(r):
    # The greatest double not above r > 0, normal: 53 bits of r, the rest cut off.
    q = r.numerator.bit_length() - r.denominator.bit_length() - 53
    while True:
        m = math.floor(r / Fraction(2) ** q)
        if m >= 1 << 53:
            q += 1
        elif m < 1 << 52:
            q -= 1
        else:
            return math.ldexp(m, q)


def scales():
    small = [rounded_down(Fraction(10) ** (5 - x) / Fraction(2) ** SMALL_SHIFT)
             for x in range(X_MIN, X_SMALL_MOST + 1)]
    normal = [rounded_down(Fraction(10) ** (5 - x)) for x in range(X_NORMAL_LEAST, X_MOST + 1)]
    return small + normal


# The bytes a line is laid out from: the six digits, a point, a zero, "e", the
# exponent's sign and its three digits, the line break, a minus sign.
DIGITS, POINT, ZERO, E, SIGN, HUNDREDS, TENS, UNITS, BREAK, MINUS = 0, 6, 7, 8, 9, 10, 11, 12, 13, 14

# The cases of the exponent: fixed with X + 1 whole digits (0 to 5), fixed below
# one with 5 - X the case (6 to 9 for X = -1 to -4), scientific with two exponent
# digits (10) and with three (11); and zero (12), whatever its digits.
CASES, LENGTHS = 13, 6


def layout(case, n):
    # The source bytes of the line of a positive value of n significant digits
    # (1 to 6, up to the last nonzero one).
    if case <= 5:
        whole = case + 1
        line = list(range(whole))
        if n > whole:
            line += [POINT] + list(range(whole, n))
    elif case <= 9:
        line = [ZERO, POINT] + [ZERO] * (case - 6) + list(range(n))
    elif case <= 11:
        line = [DIGITS] + ([POINT] + list(range(1, n)) if n > 1 else [])
        line += [E, SIGN] + ([HUNDREDS] if case == 11 else []) + [TENS, UNITS]
    else:
        line = [ZERO]
    return line + [BREAK]


def main():
    out = sys.stdout
    out.write("#pragma once\n\n// Written by tools/general6_tables.py, then clang-format; do not edit.\n\n")
    out.write("#include <cstdint>\n\nnamespace sweep::format::general6_tables {\n\n")
    out.write(f"inline constexpr int kLeastX = {X_MIN};\ninline constexpr int kSmallMostX = {X_SMALL_MOST};\n")
    out.write(f"inline constexpr int kMostX = {X_MOST};\ninline constexpr int kSmallShift = {SMALL_SHIFT};\n\n")
    out.write("// 10^(5-X) rounded down to a double: first times 2^-kSmallShift for\n"
              "// kLeastX <= X <= kSmallMostX, then as it is for kSmallMostX <= X <= kMostX.\n")
    out.write("inline constexpr double kScales[] = {\n")
    values = scales()
    for i in range(0, len(values), 3):
        out.write("    " + " ".join(f"{v.hex()}," for v in values[i:i + 3]) + "\n")
    out.write("};\n\n")
    out.write("// The bytes of a line, as indices into its source bytes (0x80: none), for\n"
              "// case c and n digits at kLayout[c * 6 + n - 1], of a negative value\n"
              f"// {CASES * LENGTHS} rows further on; its length at kLength.\n")
    out.write("inline constexpr std::uint8_t kLayout[][16] = {\n")
    lengths = []
    for sign in ("", "-"):
        for case in range(CASES):
            for n in range(1, LENGTHS + 1):
                line = ([MINUS] if sign else []) + layout(case, n)
                assert len(line) <= 16
                lengths.append(len(line))
                row = line + [0x80] * (16 - len(line))
                out.write("    {" + ", ".join(f"{b}" for b in row) + f"}},  // {sign}case {case}, {n} digits\n")
    out.write("};\n\n")
    out.write("inline constexpr std::uint8_t kLength[] = {\n")
    for i in range(0, len(lengths), LENGTHS):
        out.write("    " + " ".join(f"{n}," for n in lengths[i:i + LENGTHS]) + "\n")
    out.write("};\n\n}  // namespace sweep::format::general6_tables\n")


if __name__ == "__main__":
    main()
