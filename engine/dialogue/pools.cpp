#include "engine/dialogue/pools.h"

#include <algorithm>

#include "engine/store/data_files.h"
#include "engine/store/engine_context.h"

namespace tarsel {

const char* pool_file(Pool pool)
{
    return pool == Pool::Questions ? files::kQuestions : files::kStatements;
}

Pool answering_pool(std::string_view shown_phrase)
{
    return !shown_phrase.empty() && shown_phrase.back() == '?' ? Pool::Questions : Pool::Statements;
}

Pool learning_pool(std::string_view last_reply_shown)
{
    return last_reply_shown.find('?') != std::string_view::npos ? Pool::Questions : Pool::Statements;
}

bool pool_member(const LineTable& pool, std::string_view phrase)
{
    return pool.size() > 1 && std::find(pool.begin() + 1, pool.end(), phrase) != pool.end();
}

PoolLearned learn_into_pools(PoolLines& pools, std::string_view shown_phrase,
                             std::string_view last_reply_shown)
{
    // Membership counts in the pool that answered; the phrase goes into the
    // pool that the bot's previous reply chooses.
    if (pools.contains(answering_pool(shown_phrase), shown_phrase))
        return {.line_added = false, .knowledge_follows = true};
    if (last_reply_shown.empty())
        return {};
    pools.append(learning_pool(last_reply_shown), std::string(shown_phrase));
    return {.line_added = true, .knowledge_follows = true};
}

namespace {

// The pool files as a Say turn learns into them. The answering pool was just
// read for the reply draw; its lines serve the membership test.
class PoolFiles : public PoolLines {
public:
    PoolFiles(EngineContext& context, Pool answering, const Lines& answering_lines)
        : context_(context), answering_(answering), answering_lines_(answering_lines)
    {
    }

    bool contains(Pool pool, std::string_view phrase) override
    {
        return pool_member(
            pool == answering_ ? answering_lines_ : context_.rich_files().read(pool_file(pool)), phrase);
    }

    void append(Pool pool, std::string line) override
    {
        // Saved through the cache, which keeps what it wrote: the next turn
        // does not parse the pool again.
        RichFileCache& cache = context_.rich_files();
        Lines learned = cache.take(pool_file(pool));
        learned.add(line);
        cache.save(pool_file(pool), std::move(learned));
    }

private:
    EngineContext& context_;
    Pool answering_;
    // Valid until the next use of the cache.
    const Lines& answering_lines_;
};

}  // namespace

bool pool_stage(EngineContext& context, Random& random, std::string_view shown_phrase,
                std::string_view last_reply_shown, std::string& reply_text)
{
    const Pool answering = answering_pool(shown_phrase);

    // The answering pool is only read; `pool` is valid until the next use of
    // the cache.
    const Lines& pool = context.rich_files().read(pool_file(answering));
    const auto r = random.draw(static_cast<std::uint32_t>(pool.size()));
    reply_text = r < pool.size() ? std::string(pool[r]) : std::string();

    PoolFiles files(context, answering, pool);
    return learn_into_pools(files, shown_phrase, last_reply_shown).knowledge_follows;
}

}  // namespace tarsel
