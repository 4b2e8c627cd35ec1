/*
 * Keeps parsed lines of rich-text files in a short least-recently-used list, keyed by normalised
 * absolute path, and checks each kept copy against the file's current stamp before lending it.
 * Every public call first runs take_prefetch(), which joins any background read started by
 * prefetch() and keeps its result under the same settle rule that read() applies. read() keeps a
 * settled parse through put(), or else parks it in unkept_ so that a take() of the same file right
 * after can hand it over without parsing again. save() writes through write_file() and keeps the
 * written lines under the stamp that the write reports.
 */
#include "engine/store/rich_file_cache.h"

#include <algorithm>
#include <ctime>
#include <memory>
#include <thread>
#include <utility>

#include "engine/rtf/rtf.h"
#include "engine/store/errors.h"
#include "engine/store/rich_file_reader.h"

namespace tarsel {
namespace fs = std::filesystem;

std::int64_t system_wall_clock()
{
    timespec now{};
    if (::clock_gettime(CLOCK_REALTIME, &now) != 0)
        return 0;  // older than every file: nothing counts as settled
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// The worker writes only into stamp and lines. Their address stays fixed because the object lives
// behind a unique_ptr, and key is set before the thread starts.
struct RichFileCache::Prefetch {
    std::string key;
    std::thread worker;
    // Set by the worker, read after it is joined.
    std::optional<FileStamp> stamp;
    Lines lines;
};

RichFileCache::RichFileCache(const ProgramPaths& paths, WallClock now) : paths_(paths), now_(std::move(now))
{
}

RichFileCache::~RichFileCache()
{
    // A running worker still writes into *prefetch_, so the object must not be freed before the
    // join.
    if (prefetch_)
        prefetch_->worker.join();
}

void RichFileCache::prefetch(std::string_view program_path)
{
    // Any earlier worker is joined first. Assigning prefetch_ over a joinable std::thread would
    // destroy it while joinable, which terminates the program.
    take_prefetch();
    const fs::path resolved = paths_.resolve(program_path);
    std::string key = key_of(resolved);
    // An empty key means the path could not be named. A file already kept needs no read ahead, and
    // find() also marks that entry as recently used.
    if (key.empty() || find(key))
        return;
    // Only a file system that can be read from another thread is read ahead.
    std::unique_ptr<FileReader> file;
    try {
        file = paths_.files().open_reader(program_path, resolved);
    } catch (const FileError&) {
        return;  // the call that needs the file reports it
    }
    if (!file)
        return;
    auto p = std::make_unique<Prefetch>();
    p->key = std::move(key);
    Prefetch* const out = p.get();
    // The reader moves into the lambda, so the worker owns it. out stays valid because prefetch_
    // holds the object until take_prefetch() or the destructor joins the thread.
    p->worker = std::thread([out, file = std::move(file)] {
        try {
            out->lines = read_rich_file(*file, &out->stamp);
        } catch (...) {
            out->stamp.reset();  // the call that needs the file reports it
        }
    });
    prefetch_ = std::move(p);
}

void RichFileCache::take_prefetch()
{
    if (!prefetch_)
        return;
    // It is moved out first, so prefetch_ is already empty when put() runs, and the Prefetch is
    // freed on return.
    const std::unique_ptr<Prefetch> p = std::move(prefetch_);
    p->worker.join();
    // Kept as read() keeps what it reads; anything else is read again.
    if (p->stamp && settled(*p->stamp))
        put(p->key, *p->stamp, std::move(p->lines));
}

const Lines& RichFileCache::read(std::string_view program_path)
{
    take_prefetch();
    // The lines lent by the previous read() are valid only until this call, so they are dropped
    // here.
    unkept_ = {};
    const fs::path resolved = paths_.resolve(program_path);
    const std::string key = key_of(resolved);
    // A kept entry is used only while the file's stamp still equals the stored one. A mismatch or
    // a failed stat drops the entry and the file is parsed again.
    if (Entry* e = key.empty() ? nullptr : find(key)) {
        const std::optional<FileStamp> now = file_stamp(paths_.files(), resolved);
        if (now && *now == e->stamp)
            return e->lines;
        forget(key);
    }

    std::optional<FileStamp> stamp;
    Lines lines = parse(program_path, resolved, &stamp);
    // With kSettleNs at 2 s, a file changed 1.5 s ago is parsed and lent from unkept_, but it is
    // not put into entries_.
    if (!key.empty() && stamp && settled(*stamp))
        return put(key, *stamp, std::move(lines)).lines;
    unkept_ = {key, stamp, std::move(lines)};
    return unkept_.lines;
}

Lines RichFileCache::take(std::string_view program_path)
{
    take_prefetch();
    // unkept_ is emptied at once, so it is clear on every return path; lines left by read() serve
    // this one call only.
    Unkept unkept = std::exchange(unkept_, {});
    const fs::path resolved = paths_.resolve(program_path);
    const std::string key = key_of(resolved);
    if (key.empty())
        return parse(program_path, resolved, nullptr);

    if (Entry* e = find(key)) {
        const std::optional<FileStamp> now = file_stamp(paths_.files(), resolved);
        if (now && *now == e->stamp) {
            Lines lines = std::move(e->lines);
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
    take_prefetch();
    unkept_ = {};
    const fs::path resolved = paths_.resolve(program_path);
    const std::string key = key_of(resolved);
    // The entry is dropped before writing, so if write_file() throws, no entry with the old stamp
    // survives.
    forget(key);
    FileStamp stamp;
    write_file(
        paths_.files(), program_path, resolved, [&lines](const ByteSink& sink) { write_rtf(lines, sink); },
        &stamp);
    // A negative size is taken as no stamp, and the lines are then not kept.
    if (!key.empty() && stamp.size >= 0)
        put(key, stamp, std::move(lines));
}

void RichFileCache::save_uncached(std::string_view program_path, const Lines& lines)
{
    take_prefetch();
    unkept_ = {};
    const fs::path resolved = paths_.resolve(program_path);
    forget(key_of(resolved));
    write_file(
        paths_.files(), program_path, resolved, [&lines](const ByteSink& sink) { write_rtf(lines, sink); },
        nullptr);
}

bool RichFileCache::keeps(std::string_view program_path)
{
    take_prefetch();
    const std::string key = key_of(paths_.resolve(program_path));
    // A plain scan is used instead of find(), so asking does not count as a use in the eviction
    // order.
    return !key.empty() &&
        std::any_of(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.key == key; });
}

void RichFileCache::clear()
{
    take_prefetch();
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
            // The entry gets a rising counter value; put() evicts the smallest, which is the entry
            // least recently found or put.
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
    // At kMaxEntries (8) entries, the one with the lowest used value is erased before the append,
    // so the vector never holds more than 8.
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
    // The later of the modification and change times counts. With now at 10.0 s, mtime at 8.5 s
    // and ctime at 9.0 s, the difference is 1.0 s, under 2 s, so the result is false.
    return now_() - std::max(mtime, ctime) >= kSettleNs;
}

// Reads a rich-text file, parsing it as it arrives. `stamp` as for
// read_rich_file().
Lines RichFileCache::parse(std::string_view program_path, const fs::path& resolved,
                           std::optional<FileStamp>* stamp) const
{
    return read_rich_file(paths_.files(), program_path, resolved, stamp);
}

}  // namespace tarsel
