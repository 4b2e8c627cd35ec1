#pragma once
// The one containment test of the dialogue engine: a forward scan without
// backtracking. After a failed partial match the scan resumes at the byte
// after the failing one, so "ДУРА" is not found in "ДДУРА".
#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>

namespace tarsel {

class LineList;

// True when the keyword (length >= 1) occurs in the phrase under the
// forward-scan rule. An empty keyword matches nothing.
bool keyword_scan(std::string_view keyword, std::string_view phrase);

// The first of `count` keywords, in order, that keyword_scan() finds in the
// phrase: the index i of the first keyword(i) that it finds, nullopt when it
// finds none. An empty keyword matches nothing. The answer is that of
// calling keyword_scan() for one keyword after another; a long phrase
// (an exchange file can hold megabytes) is read once for all of them
// instead of once for each. The views that `keyword` gives must stay valid
// during the call.
std::optional<std::size_t> first_keyword_found(std::size_t count,
                                               const std::function<std::string_view(std::size_t)>& keyword,
                                               std::string_view phrase);

namespace detail {
// From this phrase length on, first_keyword_found() reads the phrase once
// for all the keywords instead of once for each. A typed phrase (255
// characters at most) is always scanned keyword by keyword.
inline constexpr std::size_t kLongPhrase = 1024;
// That one pass itself, for a phrase of any length; its answer is
// first_keyword_found()'s.
std::optional<std::size_t>
first_found_in_one_pass(std::size_t count, const std::function<std::string_view(std::size_t)>& keyword,
                        std::string_view phrase);
}  // namespace detail

// Scans lines 1..count-1 of the list in order with each whole line as the
// keyword; empty lines match nothing. Gives the first matching line's index.
std::optional<std::size_t> list_scan(const LineList& list, std::string_view phrase);

}  // namespace tarsel
