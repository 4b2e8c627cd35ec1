#pragma once
// Windows-1251 <-> Unicode at the edges of the program (windows, terminal).
#include <cstddef>
#include <string>
#include <string_view>

namespace tarsel {

// The Unicode code point of a Windows-1251 byte. Every byte maps; 0x98,
// unassigned in the code page, maps to U+0098.
char32_t cp1251_to_unicode(unsigned char byte);
// The Windows-1251 byte of a code point; '?' when the code page has none.
char unicode_to_cp1251(char32_t code_point);

std::string cp1251_to_utf8(std::string_view cp1251);
// Invalid UTF-8 sequences and characters outside the code page become '?'.
std::string utf8_to_cp1251(std::string_view utf8);

// utf8_to_cp1251() that tells what it replaced by "?".
struct CheckedCp1251 {
    std::string text;
    std::size_t invalid = 0;        // byte sequences that are no UTF-8
    std::size_t first_invalid = 0;  // byte offset of the first of them
    std::size_t unmappable = 0;     // characters that Windows-1251 lacks
};
CheckedCp1251 utf8_to_cp1251_checked(std::string_view utf8);

// unicode_to_cp1251() for the text of documents that other programs wrote:
// the typographic spaces U+2000-U+200A, which word processors put into runs
// of spaces, read as a plain space.
char document_char_to_cp1251(char32_t code_point);
// utf8_to_cp1251() with document_char_to_cp1251().
std::string document_utf8_to_cp1251(std::string_view utf8);

}  // namespace tarsel
