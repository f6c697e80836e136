/*
 * Gives the cores of a bit set, 64 to a word, an index by ascending number, and binds the calling
 * thread by that index. number() turns an index into a core, which bind() passes to bind_to() as a
 * set of one; index_of_current() goes the other way.
 */
#include <bit>

#include "machine/cores.hpp"

namespace sweep::machine {

unsigned Cores::count() const noexcept {
  unsigned n = 0;
  for (const std::uint64_t word : words_)
    n += static_cast<unsigned>(std::popcount(word));
  return n;
}

unsigned Cores::number(unsigned index) const noexcept {
  for (unsigned w = 0; w < words_.size(); ++w) {
    const auto in_word = static_cast<unsigned>(std::popcount(words_[w]));
    // With 3 cores in word 0, index 4 becomes 1 in word 1: its second-lowest bit.
    if (index < in_word) {
      std::uint64_t word = words_[w];
      for (; index > 0; --index)
        word &= word - 1;  // drops the lowest core left
      return w * 64 + static_cast<unsigned>(std::countr_zero(word));
    }
    index -= in_word;
  }
  return 0;
}

unsigned Cores::index_of_current() const noexcept {
  const int current = current_number();
  if (current < 0 || !has(static_cast<unsigned>(current))) return 0;
  unsigned index = 0;
  for (unsigned number = 0; number < static_cast<unsigned>(current); ++number)
    index += has(number) ? 1U : 0U;
  return index;
}

bool Cores::bind(unsigned index) const noexcept {
  const unsigned n = count();
  // Also keeps the modulo below from dividing by zero.
  if (n == 0) return false;
  Cores one;
  one.add(number(index % n));
  return bind_to(one);
}

bool Cores::bind_all() const noexcept {
  return count() > 0 && bind_to(*this);
}

}  // namespace sweep::machine
