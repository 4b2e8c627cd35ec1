#include "app/terminal_text.h"

namespace tarsel::app {

std::string show_controls(std::string_view utf8)
{
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        if ((b < 0x20 && b != '\t') || b == 0x7F) {
            out += '^';
            out += static_cast<char>(b ^ 0x40);
        } else if (b == 0xC2 && i + 1 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(utf8[i + 1]) <= 0x9F) {
            // U+0080..U+009F, two bytes in UTF-8.
            out += "M-^";
            out += static_cast<char>((static_cast<unsigned char>(utf8[i + 1]) - 0x80) ^ 0x40);
            ++i;
        } else {
            out += static_cast<char>(b);
        }
    }
    return out;
}

}  // namespace tarsel::app
