#include "engine/pools.h"

#include <algorithm>

#include "engine/dialogue.h"
#include "engine/engine_context.h"

namespace tarsel {

bool pool_stage(EngineContext& context, Random& random, std::string_view shown_phrase,
                std::string_view last_reply_shown, std::string& reply_text)
{
    const bool question = !shown_phrase.empty() && shown_phrase.back() == '?';
    const char* answering = question ? files::kQuestions : files::kStatements;

    // The answering pool is only read; `pool` is valid until the next use of
    // the cache.
    const Lines& pool = context.rich_files().read(answering);
    const auto r = random.draw(static_cast<std::uint32_t>(pool.size()));
    reply_text = r < pool.size() ? std::string(pool[r]) : std::string();

    // Membership counts lines 1.. of the pool that answered.
    if (pool.size() > 1 && std::find(pool.begin() + 1, pool.end(), shown_phrase) != pool.end())
        return true;

    if (last_reply_shown.empty())
        return false;

    const char* target = last_reply_shown.find('?') != std::string_view::npos
                             ? files::kQuestions
                             : files::kStatements;
    // Saved through the cache, which keeps what it wrote: the next turn
    // does not parse the pool again.
    RichFileCache& cache = context.rich_files();
    Lines learned = cache.take(target);
    learned.add(shown_phrase);
    cache.save(target, std::move(learned));
    return true;
}

} // namespace tarsel
