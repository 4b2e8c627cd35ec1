#pragma once
// The data the benchmarks run on, made the same way on every run: phrases of
// everyday Russian words as the window shows them, pools and knowledge bases
// of the shapes real use gives them.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace tarsel {
class EngineContext;
}

namespace tarsel::bench {

// A small deterministic generator (xorshift): the same seed, the same data.
class Gen {
public:
    explicit Gen(std::uint64_t seed) : s_(seed * 0x9E3779B97F4A7C15ull + 1) {}
    std::uint64_t next()
    {
        s_ ^= s_ << 13;
        s_ ^= s_ >> 7;
        s_ ^= s_ << 17;
        return s_;
    }
    std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }
    std::size_t between(std::size_t lo, std::size_t hi) { return lo + below(hi - lo + 1); }

private:
    std::uint64_t s_;
};

// A phrase as the window shows it: lower case, capital first letter, final
// punctuation; between `lo` and `hi` characters, punctuation included. It
// never trips the rude-word or topic rules.
std::string shown_phrase(Gen& g, std::size_t lo, std::size_t hi);

// The knowledge base's header line (Windows-1251).
std::string kb_header();

// Base/W1.Dat and Base/W2.Dat with 1,000 phrases each (RTF), and the four
// fixed pools with 20 (plain), in the context's working folder.
void write_pools(EngineContext& context, Gen& g);

// `dir` with Base/ holding a knowledge base of `entries` entry lines (plus
// the header), as the program itself writes it, and the pools. Made once:
// a complete folder is kept for later runs.
void prepare(const std::filesystem::path& dir, std::size_t entries);

// Replaces `to` with a copy of the prepared folder `from`.
void copy_tree(const std::filesystem::path& from, const std::filesystem::path& to);

} // namespace tarsel::bench
