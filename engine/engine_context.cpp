/*
 * Builds the engine context, with the default constructor delegating to the full one using the
 * current directory.
 */
#include "engine/engine_context.h"

#include <utility>

namespace tarsel {

EngineContext::EngineContext() : EngineContext(std::filesystem::current_path()) {}

// rich_files_ is given paths_, which must already be built; this holds only while paths_ stays
// declared before rich_files_.
EngineContext::EngineContext(std::filesystem::path working_folder, std::filesystem::path drive_root,
                             WallClock clock)
    : paths_(std::move(working_folder), std::move(drive_root)), rich_files_(paths_, std::move(clock))
{
}

} // namespace tarsel
