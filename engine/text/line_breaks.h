#pragma once
// Cutting text into lines at CR LF, lone CR or lone LF, the one rule of
// every line list. The breaks are found with memchr(): the next LF, looked
// for again only once the text has passed it, and a CR before it; so text
// with only one kind of break is gone through once, not once per line.
#include <cstddef>
#include <cstring>
#include <string_view>

namespace tarsel::detail {

// Calls line(piece) for every line of `text` in order; the empty text after
// a final line break is no line, and "" gives none.
template <class F> void for_each_line(std::string_view text, F&& line)
{
    const char* p = text.data();
    const char* const end = p + text.size();
    const auto find = [](const char* from, const char* to, char c) {
        if (from == to)
            return to;  // memchr() of nothing, maybe from a null pointer
        const void* found = std::memchr(from, c, static_cast<std::size_t>(to - from));
        return found ? static_cast<const char*>(found) : to;
    };
    const char* lf = find(p, end, '\n');
    while (p < end) {
        if (lf < p)
            lf = find(p, end, '\n');
        const char* const brk = find(p, lf, '\r');  // a CR before the LF, or the LF
        line(std::string_view(p, static_cast<std::size_t>(brk - p)));
        if (brk == end)
            break;
        p = brk + ((*brk == '\r' && brk + 1 < end && brk[1] == '\n') ? 2 : 1);
    }
}

}  // namespace tarsel::detail
