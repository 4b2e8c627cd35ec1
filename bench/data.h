#pragma once
// The data the benchmarks run on, made the same way on every run.
//
// A knowledge base of N entries is what N learning turns leave behind: every
// learned phrase is an upper-cased pattern of the knowledge base and a line
// of one of the two pools (so the pools grow with it), and about three
// entries in four carry a reply. Phrases are everyday Russian words as the
// window shows them, 10 to 47 characters.
//
// Two shapes of the same lines: as a rich-edit control saves them (the
// files of an installation that this program has not written yet: every
// Cyrillic letter a \'xx escape) and as this program's writer saves them
// (the files after the first learning turn: \uN with a \'xx fallback, about
// 2.3 times as large).
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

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

enum class Shape { RichEdit, OwnWriter };
const char* shape_name(Shape shape);      // "rich-edit", "own writer"
const char* shape_dir_name(Shape shape);  // for folder names

// A phrase as the window shows it: lower case, capital first letter, final
// punctuation; between `lo` and `hi` characters, punctuation included. It
// never trips the rude-word or topic rules.
std::string shown_phrase(Gen& g, std::size_t lo, std::size_t hi);

// A phrase as a user types it, in UTF-8: no final punctuation (so that no
// learned pattern, which always ends in ".", "!" or "?", can occur in it),
// made unique by `n`.
std::string typed_phrase_utf8(Gen& g, std::size_t n);

// The document a rich-edit control saves for `lines` (Windows-1251).
std::string rich_edit_document(const std::vector<std::string>& lines);

// `dir` holding Base/ (knowledge base of `entries` entry lines plus its
// header, the two pools, the four fixed pools, an empty Log.Tarsel) and
// Sound/ (from `sound_from`), in `shape`. Made once and checked by reading
// it back; a complete folder is kept for later runs.
void prepare(const std::filesystem::path& dir, std::size_t entries, Shape shape,
             const std::filesystem::path& sound_from);

// Replaces `to` with a copy of the prepared folder `from` and writes it out
// to disk, so that the copy's own write-back does not run during a figure.
void copy_tree(const std::filesystem::path& from, const std::filesystem::path& to);

// Writes out everything under `dir` to disk.
void sync_folder_tree(const std::filesystem::path& dir);

// Waits until every file under `dir` was last changed at least `seconds`
// ago: files the program finds on disk at start have usually stood still
// for long, and the program keeps only such files (rich_file_cache.h).
void wait_settled(const std::filesystem::path& dir, double seconds = 2.05);

}  // namespace tarsel::bench
