/*
 * Draws one stock reply at random from a fixed pool file, read through the context's rich files.
 */
#include "engine/dialogue/fixed_pools.h"

#include "engine/store/engine_context.h"

namespace tarsel {

std::string fixed_pool_pick(EngineContext& context, Random& random, std::string_view program_path)
{
    const Lines& pool = context.rich_files().read(program_path);
    const auto r = random.draw(static_cast<std::uint32_t>(pool.size()));
    // An empty pool has size 0, so no draw is below it and the pick is an empty string.
    return r < pool.size() ? std::string(pool[r]) : std::string();
}

}  // namespace tarsel
