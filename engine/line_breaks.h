#pragma once
// Cutting text into lines at CR LF, lone CR or lone LF, the one rule of
// every line list. The breaks are found with memchr(), each of CR and LF
// looked for again only once the text has passed the one found before, so
// that text of only one kind of break is gone through once, not once per
// line.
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
    const auto next = [end](const char* from, char c) {
        const void* found = std::memchr(from, c, static_cast<std::size_t>(end - from));
        return found ? static_cast<const char*>(found) : end;
    };
    const char* cr = p == end ? end : next(p, '\r');
    const char* lf = p == end ? end : next(p, '\n');
    while (p < end) {
        const char* const brk = cr < lf ? cr : lf;
        line(std::string_view(p, static_cast<std::size_t>(brk - p)));
        if (brk == end)
            break;
        p = brk + ((brk == cr && brk + 1 < end && brk[1] == '\n') ? 2 : 1);
        if (p >= end)
            break;
        if (cr < p)
            cr = next(p, '\r');
        if (lf < p)
            lf = next(p, '\n');
    }
}

}  // namespace tarsel::detail
