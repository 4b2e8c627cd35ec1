/*
 * Builds an engine context; the default constructor passes the current directory as the working
 * folder.
 */
#include "engine/store/engine_context.h"

#include <utility>

namespace tarsel {

EngineContext::EngineContext() : EngineContext(std::filesystem::current_path())
{
}

// Members start in declaration order: files_ first, because paths_ lists folders through *files_
// and rich_files_ resolves through paths_.
EngineContext::EngineContext(std::filesystem::path working_folder, std::filesystem::path drive_root,
                             WallClock clock, std::shared_ptr<FileSystem> files)
    : files_(files ? std::move(files) : std::make_shared<PosixFileSystem>()),
      paths_(std::move(working_folder), std::move(drive_root), *files_), rich_files_(paths_, std::move(clock))
{
}

}  // namespace tarsel
