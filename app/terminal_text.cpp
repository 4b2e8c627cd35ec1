/*
 * Makes text fit for a terminal or a message line. escaped() walks UTF-8 with utf8proc, turns C0
 * controls, DEL and C1 controls into caret notation, and either keeps or hex-shows bytes that are
 * not well-formed UTF-8. excerpt() shortens text to a character count by keeping its head and tail
 * around an ellipsis.
 */
#include "app/terminal_text.h"

#include <utf8proc.h>

#include <algorithm>
#include <cstdio>
#include <deque>

namespace tarsel::app {

namespace {

constexpr std::string_view kEllipsis = "…";

// The length of the well-formed UTF-8 sequence at the start of `s` (0 when
// it starts with none) and its code point.
struct Decoded {
    std::size_t length = 0;
    char32_t code_point = 0;
};

// A length of 0 means the bytes start with no valid sequence; callers then step one byte.
Decoded decode(std::string_view s)
{
    utf8proc_int32_t cp = 0;
    const utf8proc_ssize_t n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(s.data()),
                                                static_cast<utf8proc_ssize_t>(s.size()), &cp);
    if (n <= 0)
        return {};
    return {static_cast<std::size_t>(n), static_cast<char32_t>(cp)};
}

enum class Invalid { Kept, Shown };

std::string escaped(std::string_view text, LineBreaks breaks, Invalid invalid)
{
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        const Decoded d = decode(text);
        if (d.length == 0) {
            if (invalid == Invalid::Shown) {
                char hex[8];
                // With Invalid::Shown a stray byte 0xFF appears as \xFF; with Kept it passes
                // through raw.
                std::snprintf(hex, sizeof hex, "\\x%02X",
                              static_cast<unsigned>(static_cast<unsigned char>(text[0])));
                out += hex;
            } else {
                out += text[0];
            }
            text.remove_prefix(1);
            continue;
        }
        const char32_t cp = d.code_point;
        const bool kept = cp == U'\t' || (cp == U'\n' && breaks == LineBreaks::Kept);
        // Tab is always kept and newline only with LineBreaks::Kept. x ^ 0x40 maps 0x00 to 0x1F
        // onto @ to _ and 0x7F onto ?, so ESC becomes ^[ and DEL becomes ^?.
        if ((cp < 0x20 && !kept) || cp == 0x7F) {
            out += '^';
            out += static_cast<char>(cp ^ 0x40);
        } else if (cp >= 0x80 && cp <= 0x9F) {
            out += "M-^";
            out += static_cast<char>((cp - 0x80) ^ 0x40);
        } else {
            out.append(text.substr(0, d.length));
        }
        text.remove_prefix(d.length);
    }
    return out;
}

}  // namespace

std::string show_controls(std::string_view utf8, LineBreaks breaks)
{
    return escaped(utf8, breaks, Invalid::Kept);
}

std::string show_message_text(std::string_view bytes)
{
    return escaped(bytes, LineBreaks::Shown, Invalid::Shown);
}

std::string excerpt(std::string_view text, std::size_t max_chars)
{
    // With max_chars 80: room 79, head 40, tail 39, so a 100-character text gives its first 40
    // characters, the ellipsis and its last 39, 80 in all.
    const std::size_t room = max_chars > 0 ? max_chars - 1 : 0;  // "…" is one character
    const std::size_t head = (room + 1) / 2;
    const std::size_t tail = room - head;
    std::size_t chars = 0;
    std::size_t head_end = text.size();
    std::deque<std::size_t> tail_starts;  // where the last `tail` characters start
    // One pass counts characters, records where character number head starts and keeps only the
    // start offsets of the last tail characters; an invalid byte counts as one character.
    for (std::size_t at = 0; at < text.size(); ++chars) {
        if (chars == head)
            head_end = at;
        tail_starts.push_back(at);
        if (tail_starts.size() > tail)
            tail_starts.pop_front();
        at += std::max<std::size_t>(decode(text.substr(at)).length, 1);
    }
    if (chars <= max_chars)
        return std::string(text);
    std::string out(text.substr(0, head_end));
    out += kEllipsis;
    if (!tail_starts.empty())
        out.append(text.substr(tail_starts.front()));
    return out;
}

}  // namespace tarsel::app
