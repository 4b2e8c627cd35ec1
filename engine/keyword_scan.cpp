#include "engine/keyword_scan.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "engine/line_list.h"

namespace tarsel {

namespace {

unsigned char byte_at(std::string_view s, std::size_t i)
{
    return static_cast<unsigned char>(s[i]);
}

// Which byte values occur in a text.
std::bitset<256> bytes_of(std::string_view text)
{
    std::array<bool, 256> seen{};
    for (const char c : text)
        seen[static_cast<unsigned char>(c)] = true;
    std::bitset<256> set;
    for (std::size_t b = 0; b < seen.size(); ++b)
        set[b] = seen[b];
    return set;
}

// A keyword that the scan finds occurs in the phrase, so each of its bytes
// does; a keyword holding any other byte is passed over without scanning the
// phrase for it.
bool could_occur(std::string_view keyword, const std::bitset<256>& phrase_bytes)
{
    return std::all_of(keyword.begin(), keyword.end(),
                       [&](char c) { return phrase_bytes[static_cast<unsigned char>(c)]; });
}

// From this length on, a phrase is read once for all the keywords instead of
// once for each (see first_keyword_found()). A typed phrase (255 characters
// at most) is always scanned keyword by keyword.
constexpr std::size_t kLongPhrase = 1024;

// Where one keyword's own forward scan stands in the phrase: before the
// byte at `pos`, with `matched` of its bytes matched.
struct ScanState {
    std::size_t pos = 0;
    std::size_t matched = 0;
};

// Whether the forward scan of `keyword` stands at `start`, where the phrase
// holds the keyword, with nothing matched: then it finds the keyword there.
// `state` says where the scan stood after the keyword's last occurrence
// before this one; it is moved on to `start`. The scan is followed byte by
// byte only from the last byte before `start` that the keyword lacks (after
// such a byte nothing is matched, whatever came before), or from `state`.
bool scan_starts_at(std::string_view keyword, const std::bitset<256>& keyword_bytes,
                    std::string_view phrase, std::size_t start, ScanState& state)
{
    std::size_t from = start;
    while (from > state.pos && keyword_bytes[byte_at(phrase, from - 1)])
        --from;
    std::size_t m = from == state.pos ? state.matched : 0;
    for (std::size_t i = from; i < start && m < keyword.size(); ++i)
        m = phrase[i] == keyword[m] ? m + 1 : 0;
    if (m == keyword.size())
        return true;  // an earlier occurrence; never left unvisited, but the answer stands
    state = {start, m};
    return m == 0;
}

// The first `width` bytes at `at` (two or four) as one number.
std::uint32_t prefix_at(const char* at, unsigned width)
{
    if (width == 2)
        return static_cast<std::uint32_t>(static_cast<unsigned char>(at[0]) |
                                          static_cast<unsigned char>(at[1]) << 8);
    std::uint32_t v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

// A keyword of the one-pass search, filed under its first bytes.
struct Filed {
    std::uint32_t prefix;
    std::uint32_t index;  // the keyword's place in the caller's order
    std::string_view keyword;
};

// Keywords filed under their first `width` bytes, with a table of bits that
// tells cheaply whether any keyword starts with given bytes.
class Filing {
public:
    explicit Filing(unsigned width) : width_(width) {}

    unsigned width() const { return width_; }
    bool empty() const { return filed_.empty(); }

    void add(std::string_view keyword, std::size_t index)
    {
        filed_.push_back({prefix_at(keyword.data(), width_), static_cast<std::uint32_t>(index), keyword});
    }

    // Call once, after the last add().
    void seal()
    {
        std::sort(filed_.begin(), filed_.end(), [](const Filed& a, const Filed& b) {
            return a.prefix != b.prefix ? a.prefix < b.prefix : a.index < b.index;
        });
        // Two-byte prefixes index the table directly. Four-byte ones are
        // hashed into about 64 bits a keyword, so that few places of the
        // phrase look for a keyword in vain.
        if (width_ == 4) {
            while (bits_log2_ < 24 && (std::size_t{1} << bits_log2_) < filed_.size() * 64)
                ++bits_log2_;
        }
        bits_.assign((std::size_t{1} << bits_log2_) / 64, 0);
        for (const Filed& f : filed_) {
            const std::size_t i = slot(f.prefix);
            bits_[i / 64] |= std::uint64_t{1} << (i % 64);
        }
    }

    bool may_hold(std::uint32_t prefix) const
    {
        const std::size_t i = slot(prefix);
        return (bits_[i / 64] >> (i % 64)) & 1;
    }

    // The keywords filed under `prefix`, in the caller's order.
    std::pair<const Filed*, const Filed*> under(std::uint32_t prefix) const
    {
        const auto range = std::equal_range(filed_.begin(), filed_.end(), Filed{prefix, 0, {}},
            [](const Filed& a, const Filed& b) { return a.prefix < b.prefix; });
        return {filed_.data() + (range.first - filed_.begin()),
                filed_.data() + (range.second - filed_.begin())};
    }

private:
    std::size_t slot(std::uint32_t prefix) const
    {
        if (width_ == 2)
            return prefix;
        return static_cast<std::uint32_t>(prefix * 2654435761u) >> (32 - bits_log2_);
    }

    unsigned width_;
    unsigned bits_log2_ = 16;
    std::vector<Filed> filed_;
    std::vector<std::uint64_t> bits_;
};

// first_keyword_found() for a long phrase. Every keyword is filed under its
// first four bytes (two for those of two or three bytes; a one-byte keyword
// is found exactly when its byte occurs), and one pass over the phrase finds
// every place where a keyword occurs. An occurrence is where the keyword's
// own scan finds it exactly when that scan stands there with nothing
// matched, which scan_starts_at() tells by following the scan over a few
// bytes in ordinary text, and over no byte twice for one keyword.
std::optional<std::size_t> first_found_in_one_pass(std::size_t count,
                                                   const std::function<std::string_view(std::size_t)>& keyword,
                                                   std::string_view phrase)
{
    const std::bitset<256> phrase_bytes = bytes_of(phrase);
    std::optional<std::size_t> best;
    std::size_t lowest = count;  // the first keyword that could be found
    Filing filings[] = {Filing(2), Filing(4)};
    for (std::size_t i = 0; i < count && !best; ++i) {
        const std::string_view k = keyword(i);
        if (k.empty() || k.size() > phrase.size() || !could_occur(k, phrase_bytes))
            continue;
        lowest = std::min(lowest, i);
        if (k.size() == 1)
            best = i;  // its byte occurs, and a one-byte keyword is found wherever it does
        else
            filings[k.size() < 4 ? 0 : 1].add(k, i);
    }
    if (best && *best == lowest)
        return best;  // no keyword before it could be found
    for (Filing& f : filings)
        f.seal();

    // Keywords whose scan was seen in the middle of a partial match at one
    // of their occurrences; the others' scans are followed from scratch.
    struct Followed {
        std::bitset<256> bytes;
        ScanState state;
    };
    std::unordered_map<std::size_t, Followed> followed;
    const auto try_at = [&](const Filing& filing, std::uint32_t prefix, std::size_t at) {
        const auto [first, last] = filing.under(prefix);
        for (const Filed* f = first; f != last; ++f) {
            if (best && f->index >= *best)
                return;  // an earlier keyword is found already
            const std::string_view k = f->keyword;
            if (k.size() > phrase.size() - at || std::memcmp(phrase.data() + at, k.data(), k.size()) != 0)
                continue;
            auto it = followed.find(f->index);
            if (it == followed.end()) {
                ScanState from_start;
                const std::bitset<256> bytes = bytes_of(k);
                if (scan_starts_at(k, bytes, phrase, at, from_start)) {
                    best = f->index;
                    return;
                }
                followed.emplace(f->index, Followed{bytes, from_start});
            } else if (scan_starts_at(k, it->second.bytes, phrase, at, it->second.state)) {
                best = f->index;
                return;
            }
        }
    };

    const Filing& two = filings[0];
    const Filing& four = filings[1];
    const char* const text = phrase.data();
    const std::size_t n = phrase.size();
    for (std::size_t at = 0; at + 1 < n; ++at) {
        if (!two.empty()) {
            const std::uint32_t p = prefix_at(text + at, 2);
            if (two.may_hold(p))
                try_at(two, p, at);
        }
        if (!four.empty() && at + 4 <= n) {
            const std::uint32_t p = prefix_at(text + at, 4);
            if (four.may_hold(p))
                try_at(four, p, at);
        }
        if (best && *best == lowest)
            break;
    }
    return best;
}

} // namespace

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

std::optional<std::size_t> first_keyword_found(std::size_t count,
                                               const std::function<std::string_view(std::size_t)>& keyword,
                                               std::string_view phrase)
{
    if (count == 0 || phrase.empty())
        return std::nullopt;
    // For a long phrase, scanning it once for each keyword costs the
    // phrase's length times the number of keywords: with an exchange file of
    // megabytes and a grown knowledge base, minutes.
    if (phrase.size() >= kLongPhrase && count > 1)
        return first_found_in_one_pass(count, keyword, phrase);
    const std::bitset<256> phrase_bytes = bytes_of(phrase);
    for (std::size_t i = 0; i < count; ++i) {
        const std::string_view k = keyword(i);
        if (!k.empty() && could_occur(k, phrase_bytes) && keyword_scan(k, phrase))
            return i;
    }
    return std::nullopt;
}

std::optional<std::size_t> list_scan(const LineList& list, std::string_view phrase)
{
    if (list.count() < 2)
        return std::nullopt;
    // Line 0 is never a keyword. In Cpu\Cpu mode the list is the exchange
    // buffer, whose lines are those of the phrase itself.
    const auto found = first_keyword_found(
        list.count() - 1,
        [&list](std::size_t i) -> std::string_view { return list.line(static_cast<std::ptrdiff_t>(i + 1)); },
        phrase);
    if (!found)
        return std::nullopt;
    return *found + 1;
}

} // namespace tarsel
