/*
 * Checks the Windows-1251 texts the program holds against the same texts kept by the test helpers
 * and converted with cp1251(). One prompt is also spelled out in bytes, so that an error common to
 * both conversions would show.
 */
#include "console/text.hpp"

#include <gtest/gtest.h>

#include "cp1251.hpp"

namespace sweep::console {
namespace {

using testing::cp1251;
using testing::kPrompts;

TEST(Text, PromptsAreTheDialogueInWindows1251) {
  // Matched by index, so the order must be that of kPrompts.
  const std::string_view held[] = {text::kAskNodes, text::kAskBounds, text::kAskBoundary,
                                   text::kAskP,     text::kAskQ,      text::kAskF};
  for (std::size_t i = 0; i < std::size(held); ++i)
    EXPECT_EQ(held[i], cp1251(kPrompts[i])) << i;
}

TEST(Text, HeaderAndPausePrompt) {
  EXPECT_EQ(text::kHeader.view(), cp1251(testing::kHeader));
  EXPECT_EQ(text::kPause.view(), cp1251(testing::kPause));
}

TEST(Text, FirstPromptByteForByte) {
  // В в е д и т е _ ч и с л о _ у з л о в : _
  EXPECT_EQ(text::kAskNodes.view(),
            "\xC2\xE2\xE5\xE4\xE8\xF2\xE5 \xF7\xE8\xF1\xEB\xEE \xF3\xE7\xEB\xEE\xE2: ");
}

TEST(Text, ConvertsEveryCyrillicLetterAndThePunctuation) {
  // As a constexpr it is converted while compiling: an unsupported letter stops the build.
  constexpr Cp1251Text letters{
      u8"АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдеёжзийклмнопрстуфхцчшщъыьэюя«»–—…"};
  EXPECT_EQ(letters.view(),
            cp1251("АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдеёжзийклмнопрстуфхцчшщъыьэюя«»–—…"));
}

}  // namespace
}  // namespace sweep::console
