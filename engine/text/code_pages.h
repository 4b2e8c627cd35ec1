#pragma once
// The code pages that RTF documents declare (\ansicpg, \fcharset, \cpg), as
// the reader needs them: what each byte reads as in Windows-1251.
#include <array>

namespace tarsel {

struct CodePage {
    int number = 0;
    // The Windows-1251 byte of each byte's character; '?' where Windows-1251
    // has no such character or the code page leaves the byte undefined. In a
    // double-byte code page every byte from 0x80 up reads as '?'.
    std::array<char, 256> to_cp1251{};
    // Windows-1251 itself: every byte reads as itself.
    bool identity = false;
    // Shift-JIS, GBK, Big5, Korean: a lead byte and the byte after it are
    // one character.
    bool double_byte = false;
    std::array<bool, 256> lead{};
};

// The table of a code page by its number (1251, 1252, 866, 10007, 20866 ...);
// nullptr for one that is not known here.
const CodePage* find_code_page(int number);

// Windows-1251.
const CodePage& cp1251_code_page();

// The code page of an RTF font character set (\fcharsetN); 0 for the sets
// that have none of their own (ANSI, default, symbol) and unknown ones: text
// in such a font is in the document's code page.
int charset_code_page(int charset);

}  // namespace tarsel
