#include "engine/rich_file_cache.h"

#include <algorithm>
#include <ctime>
#include <memory>
#include <optional>
#include <utility>

#include "engine/cp1251.h"
#include "engine/file_reader.h"
#include "engine/rtf.h"

namespace tarsel {
namespace fs = std::filesystem;

namespace {

// Files are read in pieces of this size through one buffer per thread.
constexpr std::size_t kPiece = std::size_t{1} << 20;

char* piece_buffer()
{
    // Kept for the thread's life: touching fresh memory costs more than
    // reading the bytes into it.
    thread_local TextBuffer buffer(kPiece);
    return buffer.data();
}

// Reads a rich-text file as its pieces arrive: an RTF document is decoded
// into one text block, plain text is gathered and split at the end. Both
// blocks are sized from the file at once, so they never move.
class RichParser {
public:
    explicit RichParser(std::uint64_t file_size) : size_hint_(static_cast<std::size_t>(file_size)) {}

    void feed(std::string_view piece)
    {
        if (rtf_) {
            rtf_->feed(piece);
            return;
        }
        if (decided_) {
            plain_.append(piece);
            return;
        }
        head_.append(piece);
        // "{\rtf" after any leading white space decides it.
        const std::size_t start = head_.find_first_not_of(" \t\r\n");
        if (start != std::string::npos && head_.size() - start >= 5)
            decide();
    }

    Lines finish()
    {
        if (!decided_)
            decide();
        if (rtf_) {
            rtf_->finish_text();
            return LineTable::adopt(std::move(text_), ends_);
        }
        constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
        if (plain_.view().starts_with(kUtf8Mark)) {
            const std::string converted = document_utf8_to_cp1251(plain_.view().substr(kUtf8Mark.size()));
            TextBuffer text(converted.size());
            text.append(converted);
            return LineTable::split(std::move(text));
        }
        return LineTable::split(std::move(plain_));
    }

private:
    void decide()
    {
        decided_ = true;
        if (is_rtf(head_)) {
            // The text never outgrows the document; the reader asks for a
            // slice of room beyond what it has written.
            text_.reserve(size_hint_ + kReaderRoom);
            // A paragraph costs some bytes of the document; the table grows
            // if the guess falls short.
            ends_.reserve(size_hint_ / 32 + 16);
            rtf_.emplace(text_, ends_);
            rtf_->feed(head_);
        } else {
            plain_.reserve(std::max(size_hint_, head_.size()));
            plain_.append(head_);
        }
        head_.clear();
        head_.shrink_to_fit();
    }

    static constexpr std::size_t kReaderRoom = 128 * 1024;

    std::size_t size_hint_;
    bool decided_ = false;
    std::string head_;
    TextBuffer text_;
    LineEnds ends_;
    std::optional<RtfPieceReader> rtf_;
    TextBuffer plain_;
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
    unkept_ = {};
    const fs::path resolved = paths_.resolve(program_path);
    const std::string key = key_of(resolved);
    if (Entry* e = key.empty() ? nullptr : find(key)) {
        const std::optional<FileStamp> now = file_stamp(resolved);
        if (now && *now == e->stamp)
            return e->lines;
        forget(key);
    }

    std::optional<FileStamp> stamp;
    Lines lines = parse(program_path, resolved, &stamp);
    if (!key.empty() && stamp && settled(*stamp))
        return put(key, *stamp, std::move(lines)).lines;
    unkept_ = {key, stamp, std::move(lines)};
    return unkept_.lines;
}

Lines RichFileCache::take(std::string_view program_path)
{
    Unkept unkept = std::exchange(unkept_, {});
    const fs::path resolved = paths_.resolve(program_path);
    const std::string key = key_of(resolved);
    if (key.empty())
        return parse(program_path, resolved, nullptr);

    if (Entry* e = find(key)) {
        const std::optional<FileStamp> now = file_stamp(resolved);
        if (now && *now == e->stamp) {
            Lines lines = std::move(e->lines);
            forget(key);
            return lines;
        }
        forget(key);
    } else if (unkept.key == key && unkept.stamp) {
        const std::optional<FileStamp> now = file_stamp(resolved);
        if (now && *now == *unkept.stamp)
            return std::move(unkept.lines);
    }
    return parse(program_path, resolved, nullptr);
}

void RichFileCache::save(std::string_view program_path, Lines lines)
{
    unkept_ = {};
    const fs::path resolved = paths_.resolve(program_path);
    const std::string key = key_of(resolved);
    forget(key);
    FileStamp stamp;
    write_file(program_path, resolved, [&lines](const ByteSink& sink) { write_rtf(lines, sink); },
               &stamp);
    if (!key.empty() && stamp.size >= 0)
        put(key, stamp, std::move(lines));
}

void RichFileCache::save_uncached(std::string_view program_path, const Lines& lines)
{
    unkept_ = {};
    const fs::path resolved = paths_.resolve(program_path);
    forget(key_of(resolved));
    write_file(program_path, resolved, [&lines](const ByteSink& sink) { write_rtf(lines, sink); },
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
    if (entries_.size() >= kMaxEntries) {
        const auto oldest = std::min_element(entries_.begin(), entries_.end(),
            [](const Entry& a, const Entry& b) { return a.used < b.used; });
        entries_.erase(oldest);
    }
    return entries_.emplace_back(Entry{std::move(key), stamp, std::move(lines), ++uses_});
}

bool RichFileCache::settled(const FileStamp& s) const
{
    const std::int64_t mtime = s.mtime_sec * 1'000'000'000 + s.mtime_nsec;
    const std::int64_t ctime = s.ctime_sec * 1'000'000'000 + s.ctime_nsec;
    return now_() - std::max(mtime, ctime) >= kSettleNs;
}

// Reads a rich-text file, parsing it as it arrives. `stamp` as for
// read_file_pieces().
Lines RichFileCache::parse(std::string_view program_path, const fs::path& resolved,
                           std::optional<FileStamp>* stamp) const
{
    if (stamp)
        stamp->reset();
    const FileReader file(program_path, resolved);
    RichParser parser(file.size());
    char* const buffer = piece_buffer();
    std::uint64_t offset = 0;
    for (;;) {
        const std::size_t n = file.read_at(offset, buffer, kPiece);
        if (n == 0)
            break;
        offset += n;
        parser.feed(std::string_view(buffer, n));
    }
    Lines lines = parser.finish();
    if (stamp)
        *stamp = file.stamp_if_unchanged(offset);
    return lines;
}

} // namespace tarsel
