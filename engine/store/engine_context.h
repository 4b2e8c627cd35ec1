#pragma once
// What the engine works in: the working folder that program paths such as
// "Base\\Words.Dat" are resolved against, the folder that stands for drive
// letters ("D:\\Txt.Dat"), the file system they lie in, and the kept lines
// of rich-text files. The window, the terminal front end and each test make
// one and hand it down to what reads or writes files; nothing of it lives in
// globals. It belongs to one thread.
#include <filesystem>
#include <memory>
#include <string_view>

#include "engine/store/file_system.h"
#include "engine/store/paths.h"
#include "engine/store/rich_file_cache.h"

namespace tarsel {

class EngineContext {
public:
    // The current directory as the working folder, the per-user drive root
    // and the system clock.
    EngineContext();
    // `clock` tells the rich-file cache the time (for its settle rule).
    // `files` is the file system to work in; the system's own (a
    // PosixFileSystem of this context) when null.
    explicit EngineContext(std::filesystem::path working_folder,
                           std::filesystem::path drive_root = default_drive_root(),
                           WallClock clock = system_wall_clock, std::shared_ptr<FileSystem> files = nullptr);
    EngineContext(const EngineContext&) = delete;
    EngineContext& operator=(const EngineContext&) = delete;

    const ProgramPaths& paths() const { return paths_; }
    const std::filesystem::path& working_folder() const { return paths_.working_folder(); }
    const std::filesystem::path& drive_root() const { return paths_.drive_root(); }
    std::filesystem::path resolve(std::string_view program_path) const
    {
        return paths_.resolve(program_path);
    }

    RichFileCache& rich_files() { return rich_files_; }
    const RichFileCache& rich_files() const { return rich_files_; }

    // Where reads, stamps and saves go.
    FileSystem& files() const { return *files_; }

private:
    std::shared_ptr<FileSystem> files_;
    ProgramPaths paths_;        // lists folders through files_
    RichFileCache rich_files_;  // resolves through paths_
};

}  // namespace tarsel
