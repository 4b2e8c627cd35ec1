#include "engine/dialogue/keyword_scan.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "engine/store/line_list.h"

namespace tarsel {

namespace {

unsigned char byte_at(std::string_view s, std::size_t i)
{
    return static_cast<unsigned char>(s[i]);
}

// Which byte values occur in a text.
using ByteSet = std::array<bool, 256>;
ByteSet bytes_of(std::string_view text)
{
    ByteSet seen{};
    for (const char c : text)
        seen[static_cast<unsigned char>(c)] = true;
    return seen;
}

// A keyword that the scan finds occurs in the phrase, so each of its bytes
// does; a keyword holding any other byte is passed over without scanning the
// phrase for it.
bool could_occur(std::string_view keyword, const ByteSet& phrase_bytes)
{
    return std::all_of(keyword.begin(), keyword.end(),
                       [&](char c) { return phrase_bytes[static_cast<unsigned char>(c)]; });
}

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
bool scan_starts_at(std::string_view keyword, const ByteSet& keyword_bytes, std::string_view phrase,
                    std::size_t start, ScanState& state)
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

// The first `width` bytes at `at` (2, 4 or 8) as one number.
std::uint64_t prefix_at(const char* at, unsigned width)
{
    if (width == 2)
        return static_cast<std::uint64_t>(static_cast<unsigned char>(at[0]) |
                                          static_cast<unsigned char>(at[1]) << 8);
    if (width == 4) {
        std::uint32_t v;
        std::memcpy(&v, at, sizeof v);
        return v;
    }
    std::uint64_t v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

// A keyword of the one-pass search, filed under its first bytes.
struct Filed {
    std::uint64_t prefix;
    std::uint32_t index;  // the keyword's place in the caller's order
    std::string_view keyword;
};

// Keywords filed under their first `width` bytes: a table of bits that
// tells cheaply whether any keyword may start with given bytes, and a hash
// table from the bytes to the keywords that do.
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
        // About 64 bits a keyword, so that few places of the phrase look for
        // a keyword in vain, and a hash table at most half full.
        while (bits_log2_ < 24 && (std::size_t{1} << bits_log2_) < filed_.size() * 64)
            ++bits_log2_;
        bits_.assign((std::size_t{1} << bits_log2_) / 64, 0);
        std::size_t slots = 16;
        while (slots < filed_.size() * 2)
            slots *= 2;
        slots_.assign(slots, Slot{});
        for (std::size_t i = 0; i < filed_.size();) {
            std::size_t j = i + 1;
            while (j < filed_.size() && filed_[j].prefix == filed_[i].prefix)
                ++j;
            const std::uint64_t h = hash(filed_[i].prefix);
            bits_[bit(h) / 64] |= std::uint64_t{1} << (bit(h) % 64);
            std::size_t s = h & (slots_.size() - 1);
            while (slots_[s].last != 0)
                s = (s + 1) & (slots_.size() - 1);
            slots_[s] = {filed_[i].prefix, static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(j)};
            i = j;
        }
    }

    // The keywords filed under the bytes at `at` (width() bytes must be
    // there), in the caller's order; an empty range mostly after one test
    // of a bit.
    std::pair<const Filed*, const Filed*> under(const char* at) const
    {
        const std::uint64_t prefix = prefix_at(at, width_);
        const std::uint64_t h = hash(prefix);
        if (!((bits_[bit(h) / 64] >> (bit(h) % 64)) & 1))
            return {};
        for (std::size_t s = h & (slots_.size() - 1); slots_[s].last != 0;
             s = (s + 1) & (slots_.size() - 1)) {
            if (slots_[s].prefix == prefix)
                return {filed_.data() + slots_[s].first, filed_.data() + slots_[s].last};
        }
        return {};
    }

private:
    // The keywords filed under one prefix: filed_[first, last). last is
    // never 0 in a used slot.
    struct Slot {
        std::uint64_t prefix = 0;
        std::uint32_t first = 0;
        std::uint32_t last = 0;
    };

    static std::uint64_t hash(std::uint64_t prefix) { return prefix * 0x9E3779B97F4A7C15ull; }
    std::size_t bit(std::uint64_t h) const { return static_cast<std::size_t>(h >> (64 - bits_log2_)); }

    unsigned width_;
    unsigned bits_log2_ = 12;
    std::vector<Filed> filed_;
    std::vector<std::uint64_t> bits_;
    std::vector<Slot> slots_;
};

}  // namespace

namespace detail {

// first_keyword_found() for a long phrase. Every keyword is filed under its
// first eight bytes (four or two for shorter ones; a one-byte keyword is
// found exactly when its byte occurs), and one pass over the phrase finds
// every place where a keyword occurs. An occurrence is where the keyword's
// own scan finds it exactly when that scan stands there with nothing
// matched, which scan_starts_at() tells by following the scan over a few
// bytes in ordinary text, and over no byte twice for one keyword.
std::optional<std::size_t>
first_found_in_one_pass(std::size_t count, const std::function<std::string_view(std::size_t)>& keyword,
                        std::string_view phrase)
{
    const ByteSet phrase_bytes = bytes_of(phrase);
    std::optional<std::size_t> best;
    std::size_t lowest = count;  // the first keyword that could be found
    Filing filings[] = {Filing(2), Filing(4), Filing(8)};
    // The first two bytes of every keyword filed: most places of the phrase
    // start none, and are passed over after one test of a bit.
    std::vector<std::uint64_t> starts(65536 / 64, 0);
    for (std::size_t i = 0; i < count && !best; ++i) {
        const std::string_view k = keyword(i);
        if (k.empty() || k.size() > phrase.size() || !could_occur(k, phrase_bytes))
            continue;
        lowest = std::min(lowest, i);
        if (k.size() == 1) {
            best = i;  // its byte occurs, and a one-byte keyword is found wherever it does
            continue;
        }
        filings[k.size() < 4 ? 0 : k.size() < 8 ? 1 : 2].add(k, i);
        const auto p = static_cast<std::size_t>(prefix_at(k.data(), 2));
        starts[p / 64] |= std::uint64_t{1} << (p % 64);
    }
    if ((best && *best == lowest) ||
        std::all_of(std::begin(filings), std::end(filings), [](const Filing& f) { return f.empty(); }))
        return best;  // no keyword before it could be found
    for (Filing& f : filings)
        f.seal();

    // Keywords whose scan was seen in the middle of a partial match at one
    // of their occurrences; the others' scans are followed from scratch.
    struct Followed {
        ByteSet bytes;
        ScanState state;
    };
    std::unordered_map<std::size_t, Followed> followed;
    const auto try_at = [&](const Filing& filing, std::size_t at) {
        const auto [first, last] = filing.under(phrase.data() + at);
        for (const Filed* f = first; f != last; ++f) {
            if (best && f->index >= *best)
                return;  // an earlier keyword is found already
            const std::string_view k = f->keyword;
            if (k.size() > phrase.size() - at || std::memcmp(phrase.data() + at, k.data(), k.size()) != 0)
                continue;
            auto it = followed.find(f->index);
            if (it == followed.end()) {
                ScanState from_start;
                const ByteSet bytes = bytes_of(k);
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

    const std::size_t n = phrase.size();
    for (std::size_t at = 0; at + 1 < n; ++at) {
        const auto p = static_cast<std::size_t>(prefix_at(phrase.data() + at, 2));
        if (!((starts[p / 64] >> (p % 64)) & 1))
            continue;
        for (const Filing& f : filings) {
            if (!f.empty() && at + f.width() <= n)
                try_at(f, at);
        }
        if (best && *best == lowest)
            break;
    }
    return best;
}

}  // namespace detail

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
    if (phrase.size() >= detail::kLongPhrase && count > 1 && count <= UINT32_MAX)
        return detail::first_found_in_one_pass(count, keyword, phrase);
    const ByteSet phrase_bytes = bytes_of(phrase);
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

}  // namespace tarsel
