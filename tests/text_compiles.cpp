// Compiled by the tests, not built with them: a text is converted when the
// program is compiled, and one with a character Windows-1251 lacks stops the build.

#include "console/text.hpp"

#ifdef SWEEP_OUTSIDE_WINDOWS1251
constexpr sweep::console::Cp1251Text kText{u8"число \uFF16"};  // a fullwidth digit
#else
constexpr sweep::console::Cp1251Text kText{u8"число № € ‰ ¤"};
static_assert(kText.view() == "\xF7\xE8\xF1\xEB\xEE \xB9 \x88 \x89 \xA4");
#endif
