/*
 * Keeps parsed line lists of rich-text files, keyed by the resolved path made absolute and normal,
 * and checked against the file's stamp on every use. read() hands out a reference: settled files
 * go into a bounded set of entries that is evicted least recently used first, and other results go
 * into a single unkept slot that the next call on the cache clears. take() moves the lines out for
 * editing, reusing a matching entry or the unkept result, and save() writes them as RTF and keeps
 * them under the new stamp.
 */
#include "engine/rich_file_cache.h"

#include <algorithm>
#include <ctime>
#include <memory>
#include <utility>

#include "engine/line_list.h"
#include "engine/rtf.h"

namespace tarsel {
namespace fs = std::filesystem;

namespace {

// Reads a rich-text file block by block: an RTF document is parsed as it
// arrives, plain text is gathered and split at the end.
class RichParser {
public:
    void feed(std::string_view piece)
    {
        // Once an RTF reader exists, each piece goes straight to it; otherwise bytes gather in
        // head_, which for plain text is split only by finish().
        if (rtf_) {
            rtf_->feed(piece);
            return;
        }
        head_.append(piece);
        if (!decided_) {
            // "{\rtf" after any leading white space decides it.
            const std::size_t start = head_.find_first_not_of(" \t\r\n");
            // Waits for five bytes after the white space: with "  {\r" fed so far, start is 2 and
            // only 3 bytes follow, so nothing is decided yet.
            if (start == std::string::npos || head_.size() - start < 5)
                return;
            decide();
        }
    }

    Lines finish()
    {
        // A file too short to decide while feeding, an empty one included, is decided here on what
        // there is.
        if (!decided_)
            decide();
        return rtf_ ? rtf_->finish() : plain_file_lines(head_);
    }

private:
    void decide()
    {
        decided_ = true;
        if (is_rtf(head_)) {
            rtf_ = std::make_unique<RtfPieceReader>();
            // The buffered head goes to the RTF reader first, then its memory is released, as it
            // no longer holds the text.
            rtf_->feed(head_);
            head_.clear();
            head_.shrink_to_fit();
        }
    }

    bool decided_ = false;
    std::string head_;
    std::unique_ptr<RtfPieceReader> rtf_;
};

} // namespace

std::int64_t system_wall_clock()
{
    timespec now {};
    if (::clock_gettime(CLOCK_REALTIME, &now) != 0)
        return 0;  // older than every file: nothing counts as settled
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

RichFileCache::RichFileCache(const ProgramPaths& paths, WallClock now)
    : paths_(paths), now_(std::move(now))
{
}

const Lines& RichFileCache::read(std::string_view program_path)
{
    // Clearing the unkept slot ends any reference an earlier read() returned from it. A cached
    // entry is returned only while the file's current stamp equals the stored one; otherwise it is
    // dropped and the file is parsed again.
    unkept_ = {};
    const fs::path resolved = paths_.resolve(program_path);
    const std::string key = key_of(resolved);
    if (Entry* e = key.empty() ? nullptr : find(key)) {
        const std::optional<FileStamp> now = file_stamp(paths_.files(), resolved);
        if (now && *now == e->stamp)
            return e->lines;
        forget(key);
    }

    std::optional<FileStamp> stamp;
    Lines lines = parse(program_path, resolved, &stamp);
    // An empty key, a missing stamp or a stamp not yet settled keeps the result out of the
    // entries; it then lives in unkept_ until the next call on the cache.
    if (!key.empty() && stamp && settled(*stamp))
        return put(key, *stamp, std::move(lines)).lines;
    unkept_ = {key, stamp, std::move(lines)};
    return unkept_.lines;
}

Lines RichFileCache::take(std::string_view program_path)
{
    // The unkept slot is taken out first, so lines that read() just parsed can be handed over
    // without a second parse while key and stamp still match.
    Unkept unkept = std::exchange(unkept_, {});
    const fs::path resolved = paths_.resolve(program_path);
    const std::string key = key_of(resolved);
    if (key.empty())
        return parse(program_path, resolved, nullptr);

    if (Entry* e = find(key)) {
        const std::optional<FileStamp> now = file_stamp(paths_.files(), resolved);
        if (now && *now == e->stamp) {
            Lines lines = std::move(e->lines);
            // The entry is removed because the caller now owns the lines; save() puts them back.
            forget(key);
            return lines;
        }
        forget(key);
    } else if (unkept.key == key && unkept.stamp) {
        const std::optional<FileStamp> now = file_stamp(paths_.files(), resolved);
        if (now && *now == *unkept.stamp)
            return std::move(unkept.lines);
    }
    return parse(program_path, resolved, nullptr);
}

void RichFileCache::save(std::string_view program_path, Lines lines)
{
    // Any entry is forgotten before writing, so a write that throws leaves no entry for the old
    // content. Unlike read(), the written lines are kept without the settled check, under the
    // stamp write_file() reports, when the key is non-empty and the stamp size is non-negative.
    unkept_ = {};
    const fs::path resolved = paths_.resolve(program_path);
    const std::string key = key_of(resolved);
    forget(key);
    FileStamp stamp;
    write_file(paths_.files(), program_path, resolved, [&lines](const ByteSink& sink) { write_rtf(lines, sink); },
               &stamp);
    if (!key.empty() && stamp.size >= 0)
        put(key, stamp, std::move(lines));
}

void RichFileCache::save_uncached(std::string_view program_path, const Lines& lines)
{
    unkept_ = {};
    const fs::path resolved = paths_.resolve(program_path);
    forget(key_of(resolved));
    write_file(paths_.files(), program_path, resolved, [&lines](const ByteSink& sink) { write_rtf(lines, sink); },
               nullptr);
}

bool RichFileCache::keeps(std::string_view program_path) const
{
    const std::string key = key_of(paths_.resolve(program_path));
    return !key.empty() &&
           std::any_of(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.key == key; });
}

void RichFileCache::clear()
{
    entries_.clear();
    unkept_ = {};
}

// The cache's name for a file: its resolved path made absolute and normal,
// so that two spellings of one path never make two entries.
std::string RichFileCache::key_of(const fs::path& resolved) const
{
    if (resolved.empty())
        return {};
    std::error_code ec;
    const fs::path abs = resolved.is_absolute() ? resolved : fs::absolute(resolved, ec);
    return ec ? std::string() : abs.lexically_normal().string();
}

RichFileCache::Entry* RichFileCache::find(const std::string& key)
{
    // A hit takes the next use number, so eviction in put() sees it as the most recent.
    for (Entry& e : entries_) {
        if (e.key == key) {
            e.used = ++uses_;
            return &e;
        }
    }
    return nullptr;
}

void RichFileCache::forget(const std::string& key)
{
    std::erase_if(entries_, [&](const Entry& e) { return e.key == key; });
}

RichFileCache::Entry& RichFileCache::put(std::string key, const FileStamp& stamp, Lines lines)
{
    forget(key);
    // At capacity the entry with the smallest use number goes: with uses 3, 7 and 5, the one at 3
    // is erased.
    if (entries_.size() >= kMaxEntries) {
        const auto oldest = std::min_element(entries_.begin(), entries_.end(),
            [](const Entry& a, const Entry& b) { return a.used < b.used; });
        entries_.erase(oldest);
    }
    return entries_.emplace_back(Entry{std::move(key), stamp, std::move(lines), ++uses_});
}

bool RichFileCache::settled(const FileStamp& s) const
{
    // Stamps become nanoseconds, so 10 s and 5 ns give 10000000005; a file counts as settled once
    // kSettleNs have passed since the later of its modification and status-change times.
    const std::int64_t mtime = s.mtime_sec * 1'000'000'000 + s.mtime_nsec;
    const std::int64_t ctime = s.ctime_sec * 1'000'000'000 + s.ctime_nsec;
    return now_() - std::max(mtime, ctime) >= kSettleNs;
}

// Reads a rich-text file, parsing it as it arrives. `stamp` as for
// read_file_pieces().
Lines RichFileCache::parse(std::string_view program_path, const fs::path& resolved,
                           std::optional<FileStamp>* stamp) const
{
    // take() passes nullptr, as it needs no stamp.
    RichParser parser;
    read_file_pieces(paths_.files(), program_path, resolved, [&](std::string_view piece) { parser.feed(piece); },
                     stamp);
    return parser.finish();
}

} // namespace tarsel
