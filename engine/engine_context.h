#pragma once
// What the engine works in: the working folder that program paths such as
// "Base\\Words.Dat" are resolved against, the folder that stands for drive
// letters ("D:\\Txt.Dat"), and the kept lines of rich-text files. The window,
// the terminal front end and each test make one and hand it down to what
// reads or writes files; nothing of it lives in globals. It belongs to one
// thread.
#include <filesystem>
#include <string_view>

#include "engine/paths.h"
#include "engine/rich_file_cache.h"

namespace tarsel {

class EngineContext {
public:
    // The current directory as the working folder, the per-user drive root
    // and the system clock.
    EngineContext();
    // `clock` tells the rich-file cache the time (for its settle rule).
    explicit EngineContext(std::filesystem::path working_folder,
                           std::filesystem::path drive_root = default_drive_root(),
                           WallClock clock = system_wall_clock);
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

private:
    ProgramPaths paths_;
    RichFileCache rich_files_;  // resolves through paths_
};

} // namespace tarsel
