// Control characters made visible for a terminal.
#include <gtest/gtest.h>

#include "app/terminal_text.h"

namespace tarsel::app {
namespace {

TEST(TerminalText, ControlCharactersBecomeCaretEscapes)
{
    // clang-format off
    const std::pair<std::string, std::string> cases[] = {
        {"Привет, мир!", "Привет, мир!"},
        {"a\tb", "a\tb"},                                      // tab stays
        {std::string("\0x", 2), "^@x"},
        {"\x1b[2J\x1b]0;title\x07", "^[[2J^[]0;title^G"},      // ESC, BEL
        {"\r\n\x1f\x7f", "^M^J^_^?"},
        {"\xc2\x80\xc2\x98\xc2\x9f", "M-^@M-^XM-^_"},          // C1: U+0080, U+0098, U+009F
        {"\xc2\xa0\xc2\xa9", "\xc2\xa0\xc2\xa9"},              // U+00A0, U+00A9: printable
        {"\xd0\x80\xd1\x9f", "\xd0\x80\xd1\x9f"},              // Ѐ, џ: continuation bytes 0x80..0x9F
        {"\xc2", "\xc2"},                                      // a cut sequence is left alone
    };
    // clang-format on
    for (const auto& [in, out] : cases)
        EXPECT_EQ(show_controls(in), out) << in;
}

}  // namespace
}  // namespace tarsel::app
