#include "engine/keyword_scan.h"

#include <array>
#include <cstring>

#include "engine/line_list.h"

namespace tarsel {

bool keyword_scan(std::string_view keyword, std::string_view phrase)
{
    // A keyword longer than the phrase can never be matched in full.
    if (keyword.empty() || keyword.size() > phrase.size())
        return false;
    const char* at = phrase.data();
    const char* const end = at + phrase.size();
    for (;;) {
        // Between partial matches every byte other than the keyword's first
        // leaves the scan where it is: go straight to the next first byte
        // that still leaves room for the whole keyword.
        const auto room = static_cast<std::size_t>(end - at);
        if (room < keyword.size())
            return false;
        at = static_cast<const char*>(std::memchr(at, keyword[0], room - keyword.size() + 1));
        if (!at)
            return false;
        std::size_t matched = 1;
        ++at;
        while (matched < keyword.size() && at != end && *at == keyword[matched]) {
            ++matched;
            ++at;
        }
        if (matched == keyword.size())
            return true;
        if (at == end)
            return false;
        // No backtracking: the byte that broke the partial match is not
        // tried again as the start of a new one.
        ++at;
    }
}

std::optional<std::size_t> list_scan(const LineList& list, std::string_view phrase)
{
    if (list.count() < 2)
        return std::nullopt;
    // A keyword that the scan finds occurs in the phrase, so each of its
    // bytes does. Which bytes occur is known after one pass over the phrase;
    // a line holding any other byte is passed over without scanning the
    // phrase for it. The lines of a long exchange text are that text's own
    // lines: without this every one of them would be scanned for over the
    // whole text, a cost that grows with the square of its length.
    std::array<bool, 256> occurs{};
    for (const char c : phrase)
        occurs[static_cast<unsigned char>(c)] = true;
    const auto could_occur = [&occurs](std::string_view keyword) {
        for (const char c : keyword) {
            if (!occurs[static_cast<unsigned char>(c)])
                return false;
        }
        return true;
    };

    // Line 0 is never a keyword.
    for (std::size_t n = 1; n < list.count(); ++n) {
        const std::string& keyword = list.line(static_cast<std::ptrdiff_t>(n));
        if (!keyword.empty() && could_occur(keyword) && keyword_scan(keyword, phrase))
            return n;
    }
    return std::nullopt;
}

} // namespace tarsel
