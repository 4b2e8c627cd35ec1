#pragma once
// The lines of rich-text files (the knowledge base above all), kept between
// loads so that a file is parsed again only when it changed.
//
// A kept copy is used only while the file still has the stamp it had when
// the copy was made: the same identity (device, inode), size, and
// modification and change times to the nanosecond. Anything else drops it:
// a file that cannot be opened, one that changed while it was read, or any
// failure. A file whose last change is younger than the settle time when it
// is read is not kept either: another write could still land within the
// same clock tick of the file system and leave the stamp as it was. After
// the program's own save the saved lines are kept with the new file's stamp.
//
// A kept file is one block of decoded text with a table of its lines (no
// allocation per line); read() lends it, take() hands it over without
// copying, and save() keeps what it wrote.
//
// One step of the program usually reads a file and then changes it: read()
// followed by take() of the same file. Lines that read() could not keep
// serve that next take() (when the file's stamp still matches), so the file
// is parsed once for both.
//
// The cache belongs to one thread; it takes no locks. (The worker of
// prefetch() touches nothing of the cache's: it hands its lines over when
// it is joined.)
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/store/file_io.h"
#include "engine/store/paths.h"
#include "engine/text/line_table.h"

namespace tarsel {

// The lines of a rich-text file: one block of text, the lines views into it.
using Lines = LineTable;

// The time of day as CLOCK_REALTIME gives it, in nanoseconds since the epoch
// (the clock that file times are taken from).
using WallClock = std::function<std::int64_t()>;
std::int64_t system_wall_clock();

class RichFileCache {
public:
    // How long after its last change a file must have stood still before
    // its lines are kept. The coarsest common tick is FAT's two seconds (a
    // Base folder on a memory stick); ext3 and HFS+ count whole seconds.
    static constexpr std::int64_t kSettleNs = 2'000'000'000;
    // Files kept at most; the least recently used goes first.
    static constexpr std::size_t kMaxEntries = 8;

    // Program paths are resolved through `paths`, which must outlive the
    // cache; `now` tells the time for the settle rule.
    explicit RichFileCache(const ProgramPaths& paths, WallClock now = system_wall_clock);
    RichFileCache(const RichFileCache&) = delete;
    RichFileCache& operator=(const RichFileCache&) = delete;
    ~RichFileCache();

    // The lines of the file as it stands now (RTF, or plain text when the
    // file is none), to read. The reference stays valid until the next call
    // on the cache. Throws FileError "Cannot open file <program_path>".
    const Lines& read(std::string_view program_path);

    // The lines of the file as it stands now, handed over to the caller: what
    // the cache holds for the file moves out (it keeps nothing for the file
    // afterwards), else the file is read. Throws FileError "Cannot open file
    // <program_path>".
    Lines take(std::string_view program_path);

    // Writes the lines as an RTF document (crash-safe, as write_file() does)
    // and keeps them as the file's content. Throws FileError "Cannot create
    // file <program_path>"; the cache then keeps nothing for the file.
    void save(std::string_view program_path, Lines lines);

    // Writes the lines as an RTF document without keeping them.
    void save_uncached(std::string_view program_path, const Lines& lines);

    // Whether lines of the file are kept for later reads.
    bool keeps(std::string_view program_path);

    // Drops everything kept.
    void clear();

    // Starts reading the file on a worker thread, for a read() or take()
    // soon after: when the file has stood still (settle rule) and still has
    // the stamp it had when it was read, its lines are kept as if read() had
    // read them. The next call of any other member waits for the worker
    // first; a file that cannot be read is left to that call to report.
    void prefetch(std::string_view program_path);

private:
    struct Entry {
        std::string key;
        FileStamp stamp;
        Lines lines;
        std::uint64_t used = 0;
    };
    // Lines that read() could not keep: good for the next call only, when
    // that call is a take() of the same file.
    struct Unkept {
        std::string key;
        std::optional<FileStamp> stamp;
        Lines lines;
    };

    struct Prefetch;

    // Waits for the worker of prefetch(), if any, and keeps what it read.
    void take_prefetch();
    std::string key_of(const std::filesystem::path& resolved) const;
    Entry* find(const std::string& key);
    void forget(const std::string& key);
    Entry& put(std::string key, const FileStamp& stamp, Lines lines);
    bool settled(const FileStamp& stamp) const;
    Lines parse(std::string_view program_path, const std::filesystem::path& resolved,
                std::optional<FileStamp>* stamp) const;

    const ProgramPaths& paths_;
    WallClock now_;
    std::vector<Entry> entries_;
    std::uint64_t uses_ = 0;
    Unkept unkept_;
    std::unique_ptr<Prefetch> prefetch_;
};

}  // namespace tarsel
