#pragma once
// The file system that the engine's program paths point into. The engine
// context holds one: the real one (PosixFileSystem) in the programs, or an
// in-memory one (memory_file_system.h) where tests and fuzzing want files
// without disk work. Everything the engine does with files goes through it:
// listing a folder (to match names without regard to case), a file's stamp,
// whole-file reads and crash-safe whole-file saves.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace tarsel {

class FileReader;  // file_reader.h

// What tells one state of a file from another: its identity (device,
// inode), its size and its modification and change times to the nanosecond.
struct FileStamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = -1;
    std::int64_t mtime_sec = 0;
    std::int64_t mtime_nsec = 0;
    std::int64_t ctime_sec = 0;
    std::int64_t ctime_nsec = 0;
    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// Receives a file's bytes piece by piece.
using ByteSink = std::function<void(std::string_view)>;
// Hands a new file's bytes to the sink it is given, in order.
using ByteProducer = std::function<void(const ByteSink&)>;

class FileSystem {
public:
    virtual ~FileSystem() = default;

    // Calls `visit` with the name of each entry of `folder` until it returns
    // false. Returns false when the folder cannot be listed.
    virtual bool list(const std::filesystem::path& folder,
                      const std::function<bool(std::string_view name)>& visit) const = 0;

    // The stamp of a regular file (symbolic links followed); nullopt when it
    // cannot be opened for reading or is no regular file.
    virtual std::optional<FileStamp> stamp(const std::filesystem::path& file) const = 0;

    // Hands the whole file to `consume` in pieces of up to a megabyte; the
    // piece's memory is not the caller's to keep. When `stamp` is given it
    // receives the file's stamp if the file did not change while it was
    // read, and nullopt otherwise. Throws FileError
    // "Cannot open file <program_path>" when the file is missing, no regular
    // file or unreadable.
    virtual void read(std::string_view program_path, const std::filesystem::path& file,
                      const ByteSink& consume, std::optional<FileStamp>* stamp) const = 0;

    // The file opened for reading at any offset, from more than one thread
    // at a time (file_reader.h); nullptr where this file system offers only
    // read(). Throws FileError "Cannot open file <program_path>" as read()
    // does.
    virtual std::unique_ptr<FileReader> open_reader(std::string_view program_path,
                                                    const std::filesystem::path& file) const;

    // Replaces the file with the bytes that `produce` gives, all or nothing:
    // on any failure the old file stays as it was, nothing new is left
    // behind and FileError "Cannot create file <program_path>" is thrown.
    // When `stamp` is given it receives the new file's stamp.
    virtual void write(std::string_view program_path, const std::filesystem::path& file,
                       const ByteProducer& produce, FileStamp* stamp) = 0;

    // Creates a folder and the folders above it that are missing; failures
    // are left to the next read or write there to report.
    virtual void make_folders(const std::filesystem::path& folder) = 0;
};

// The system's own files. A save
// - refuses, changing nothing, where writing the file in place would be
//   refused: an existing target that is no regular file, that is marked
//   read-only, or that the running user may not open for writing;
// - writes the new content into an unnamed file in the target's folder
//   (O_TMPFILE), flushes it to disk, gives it a temporary name and renames
//   it over the target (a new file is linked under its name at once), then
//   flushes the folder once; a writer killed at any moment before leaves
//   nothing behind. Where the file system has no unnamed files, a named
//   temporary file takes its place;
// - keeps the replaced file's permissions, its group where the user may set
//   it, and its owner when run as root;
// - follows a symbolic link to the file it names and replaces that file,
//   keeping the link; a name that is one of several hard links to a file
//   gets a file of its own, the other names keep the old content.
// Temporary files that a killed writer of the fallback left in a folder are
// removed at the first save into that folder (once per instance): those of
// a writer of this system that no longer runs, and any that nothing has
// touched for an hour.
class PosixFileSystem final : public FileSystem {
public:
    enum class Temporaries { Unnamed, Named };
    // `Named` always takes the fallback (for tests of it).
    explicit PosixFileSystem(Temporaries temporaries = Temporaries::Unnamed) : temporaries_(temporaries) {}

    bool list(const std::filesystem::path& folder,
              const std::function<bool(std::string_view name)>& visit) const override;
    std::optional<FileStamp> stamp(const std::filesystem::path& file) const override;
    void read(std::string_view program_path, const std::filesystem::path& file, const ByteSink& consume,
              std::optional<FileStamp>* stamp) const override;
    std::unique_ptr<FileReader> open_reader(std::string_view program_path,
                                            const std::filesystem::path& file) const override;
    void write(std::string_view program_path, const std::filesystem::path& file, const ByteProducer& produce,
               FileStamp* stamp) override;
    void make_folders(const std::filesystem::path& folder) override;

private:
    Temporaries temporaries_;
    std::set<std::string> swept_;  // folders already cleared of stale temporary files
};

// A process-wide real file system, for path resolution outside an engine
// context.
FileSystem& posix_file_system();

}  // namespace tarsel
