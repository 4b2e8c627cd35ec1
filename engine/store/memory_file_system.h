#pragma once
// Files and folders held in memory, for tests and fuzzing that want the
// engine's file work without touching a disk. Paths are absolute and are
// taken lexically (no links); names compare byte for byte, as on the
// system's own file systems. Each write makes a new version of the file with
// a stamp of its own (a new inode number and a later time), so a cache that
// goes by stamps sees every change. It belongs to one thread.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "engine/store/file_system.h"

namespace tarsel {

class MemoryFileSystem final : public FileSystem {
public:
    // File times come from `clock` (nanoseconds since the epoch); without
    // one they count up from the epoch, so every file looks long settled.
    explicit MemoryFileSystem(std::function<std::int64_t()> clock = nullptr);

    // What the test does from outside the engine. put() creates the
    // folders above the file.
    void make_folder(const std::filesystem::path& folder);
    void put(const std::filesystem::path& file, std::string bytes);
    // Removes a file, or a folder with everything in it.
    void remove(const std::filesystem::path& path);
    // The file's bytes as they stand (shared, never changed afterwards: a
    // later write makes a new version); null when there is no such file.
    std::shared_ptr<const std::string> get(const std::filesystem::path& file) const;
    bool is_folder(const std::filesystem::path& path) const;
    // How many writes succeeded since the start.
    std::uint64_t writes() const { return writes_; }

    bool list(const std::filesystem::path& folder,
              const std::function<bool(std::string_view name)>& visit) const override;
    std::optional<FileStamp> stamp(const std::filesystem::path& file) const override;
    void read(std::string_view program_path, const std::filesystem::path& file, const ByteSink& consume,
              std::optional<FileStamp>* stamp) const override;
    void write(std::string_view program_path, const std::filesystem::path& file, const ByteProducer& produce,
               FileStamp* stamp) override;
    void make_folders(const std::filesystem::path& folder) override;

private:
    struct Node {
        bool folder = false;
        std::shared_ptr<const std::string> bytes;
        FileStamp stamp;
    };

    static std::string key_of(const std::filesystem::path& path);
    const Node* find(const std::filesystem::path& path) const;
    FileStamp next_stamp(std::size_t size);

    std::function<std::int64_t()> clock_;
    std::map<std::string, Node> nodes_;  // by key_of(path); "/" always there
    std::uint64_t next_inode_ = 1;
    std::int64_t ticks_ = 0;
    std::uint64_t writes_ = 0;
};

}  // namespace tarsel
