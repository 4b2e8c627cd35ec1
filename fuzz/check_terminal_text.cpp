// The checks of the terminal escaping's fuzz target; see console_checks.h.
#include <utf8proc.h>

#include <algorithm>
#include <string>

#include "app/terminal_text.h"
#include "fuzz/console_checks.h"
#include "fuzz/fuzz_checks.h"

namespace tarsel::fuzz {

namespace {

// Every broken property throws CheckFailure, prefixed with "terminal text: ".
void require(bool ok, const char* what)
{
    if (!ok)
        throw CheckFailure(std::string("terminal text: ") + what);
}

// The code points of the text; `ok` is false when it is no well-formed
// UTF-8 (each byte that is no part of a sequence counts as U+FFFD).
struct Decoded {
    // Stays true only while every call to utf8proc_iterate returns a positive length.
    bool ok = true;
    std::u32string code_points;
};

Decoded decode(std::string_view s)
{
    Decoded d;
    while (!s.empty()) {
        utf8proc_int32_t cp = 0;
        const utf8proc_ssize_t n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(s.data()),
                                                    static_cast<utf8proc_ssize_t>(s.size()), &cp);
        // utf8proc_iterate returns a negative error code for a malformed sequence. Skipping one
        // byte and recording U+FFFD makes each bad byte count as one character, so "a\xFFb"
        // decodes to three code points with ok false.
        if (n <= 0) {
            d.ok = false;
            d.code_points.push_back(U'\xFFFD');
            s.remove_prefix(1);
            continue;
        }
        d.code_points.push_back(static_cast<char32_t>(cp));
        s.remove_prefix(static_cast<std::size_t>(n));
    }
    return d;
}

bool is_control(char32_t cp)
{
    // Tested on code points, not bytes: C0, DEL and the C1 range 0x80–0x9F.
    return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F);
}

// No control character but those allowed, where the text is well-formed.
bool controls_only(const std::u32string& text, std::u32string_view allowed)
{
    for (const char32_t cp : text) {
        if (is_control(cp) && allowed.find(cp) == std::u32string_view::npos)
            return false;
    }
    return true;
}

// Length is counted in decoded code points, so malformed bytes count one each. A text that fits
// must come back byte for byte.
void check_excerpt(std::string_view text, std::size_t max_chars)
{
    const std::string cut = app::excerpt(text, max_chars);
    const std::size_t chars = decode(text).code_points.size();
    if (chars <= max_chars) {
        require(cut == text, "an excerpt of a short text is not the text");
        return;
    }
    // Even when max_chars is 0, one character is allowed.
    require(decode(cut).code_points.size() <= std::max<std::size_t>(max_chars, 1), "an excerpt is too long");
    // The text's beginning, "…", its end (the text may hold "…" itself).
    constexpr std::string_view kMark = "…";
    bool two_ends = false;
    // The text may itself contain "…", so every occurrence in the cut is tried as the split point.
    // One passes when the part before it is a prefix of the text, the part after it a suffix, and
    // together they are shorter than the text, meaning something was actually left out.
    for (std::size_t mark = cut.find(kMark); !two_ends && mark != std::string::npos;
         mark = cut.find(kMark, mark + 1)) {
        const std::string_view head = std::string_view(cut).substr(0, mark);
        const std::string_view tail = std::string_view(cut).substr(mark + kMark.size());
        two_ends = text.starts_with(head) && text.ends_with(tail) && head.size() + tail.size() < text.size();
        // Whole sequences are only required when the input was well-formed UTF-8.
        if (two_ends && decode(text).ok)
            require(decode(head).ok && decode(tail).ok, "an excerpt cuts a UTF-8 sequence");
    }
    require(two_ends, "an excerpt is not the text's two ends");
}

}  // namespace

void check_terminal_text(std::string_view data)
{
    // Byte 0 gives an excerpt limit from 0 to 255. Empty input gives limit 0 and empty text.
    const std::size_t max_chars = data.empty() ? 0 : static_cast<unsigned char>(data[0]);
    if (!data.empty())
        data.remove_prefix(1);
    const Decoded in = decode(data);

    const std::string message = app::show_message_text(data);
    const Decoded shown = decode(message);
    require(shown.ok, "a message is no well-formed UTF-8");
    require(controls_only(shown.code_points, U"\t"), "a control character in a message");
    require(message.find('\x1b') == std::string::npos, "ESC in a message");

    for (const auto breaks : {app::LineBreaks::Shown, app::LineBreaks::Kept}) {
        const std::string out = app::show_controls(data, breaks);
        const std::u32string_view allowed = breaks == app::LineBreaks::Kept ? U"\t\n" : U"\t";
        // Bytes that are no UTF-8 stay as they were; what decodes is escaped.
        for (std::size_t i = 0; i < out.size(); ++i) {
            const auto b = static_cast<unsigned char>(out[i]);
            // This byte check also covers malformed input, which the decoded checks below skip.
            require(b >= 0x20 || b == '\t' || (b == '\n' && breaks == app::LineBreaks::Kept),
                    "a C0 control left by show_controls()");
            require(b != 0x7F, "DEL left by show_controls()");
        }
        // For well-formed input, C1 code points must also be escaped, and the output must stay
        // well-formed.
        if (in.ok) {
            const Decoded d = decode(out);
            require(d.ok && controls_only(d.code_points, allowed), "a control left in well-formed text");
        }
        // The identity check applies only when the input is well-formed and holds no control
        // outside the allowed ones for this mode.
        if (in.ok && controls_only(in.code_points, allowed))
            require(out == data, "text with nothing to escape changed");
    }
    if (in.ok && controls_only(in.code_points, U"\t"))
        require(message == data, "a message with nothing to escape changed");

    check_excerpt(data, max_chars);
}

}  // namespace tarsel::fuzz
