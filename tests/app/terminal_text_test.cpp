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

TEST(TerminalText, MessageTextShowsBytesThatAreNoUtf8)
{
    // clang-format off
    const std::pair<std::string, std::string> cases[] = {
        {"Файл \x1b[2J.txt", "Файл ^[[2J.txt"},
        {"\x9b" "2J", "\\x9B2J"},                                // CSI as one byte
        {"\xc2\x9b", "M-^["},                                    // CSI as U+009B
        {"a\xd0", "a\\xD0"},                                     // a cut sequence
        {"\xed\xa0\x80", "\\xED\\xA0\\x80"},                    // a surrogate
        {"\xc0\x9b", "\\xC0\\x9B"},                              // an overlong ESC
        {"\xf0\x9f\x98\x80 ok", "\xf0\x9f\x98\x80 ok"},            // U+1F600 stays
    };
    // clang-format on
    for (const auto& [in, out] : cases)
        EXPECT_EQ(show_message_text(in), out) << in;
}

TEST(TerminalText, LineBreaksKeptOnRequest)
{
    EXPECT_EQ(show_controls("[\n  \"a\x1b\"\r\n]\n", LineBreaks::Kept), "[\n  \"a^[\"^M\n]\n");
}

TEST(TerminalText, ExcerptKeepsBothEndsAndWholeCharacters)
{
    struct Case {
        std::string text;
        std::size_t max;
        std::string out;
    };
    // clang-format off
    const Case cases[] = {
        {"short", 5, "short"},
        {"abcdefghij", 5, "ab…ij"},
        {"abcdefghij", 4, "ab…j"},
        {"abcdefghij", 1, "…"},
        {"абвгдежзий", 6, "абв…ий"},           // two bytes a character
        {"ab\xff\xfe\xfdxyz", 5, "ab…yz"},     // a byte that is no UTF-8 counts as one
    };
    // clang-format on
    for (const Case& c : cases)
        EXPECT_EQ(excerpt(c.text, c.max), c.out) << c.text << " " << c.max;
}

}  // namespace
}  // namespace tarsel::app
