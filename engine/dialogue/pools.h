#pragma once
// The question pool Base\W1.Dat and the statement pool Base\W2.Dat: phrases
// users once typed, as they were shown. A phrase ending in "?" is answered
// from the question pool, any other from the statement pool; the phrase is
// learned into the question pool when the bot's previous reply held a "?".
#include <string>
#include <string_view>
#include <vector>

#include "engine/dialogue/random.h"
#include "engine/text/line_table.h"

namespace tarsel {

class EngineContext;

enum class Pool {
    Questions,   // Base\W1.Dat
    Statements,  // Base\W2.Dat
};

// The pool's file, as the program names it.
const char* pool_file(Pool pool);

// The pool that answers a phrase: the question pool when its last character
// is "?" (a "?" elsewhere does not count).
Pool answering_pool(std::string_view shown_phrase);

// The pool a phrase is learned into: the question pool when the bot's
// previous reply holds a "?" anywhere.
Pool learning_pool(std::string_view last_reply_shown);

// Whether a line from 1 on equals the phrase byte for byte (line 0 can be
// drawn but is no member).
bool pool_member(const LineTable& pool, std::string_view phrase);

// The two pools as the learning changes them: a Say turn learns into the
// files, training into lines held in memory for a whole run.
class PoolLines {
public:
    virtual ~PoolLines() = default;
    // pool_member() of the pool's lines.
    virtual bool contains(Pool pool, std::string_view phrase) = 0;
    // Adds a line at the end of the pool.
    virtual void append(Pool pool, std::string line) = 0;
};

// What the pool learning of one turn did.
struct PoolLearned {
    bool line_added = false;         // the phrase was appended to a pool
    bool knowledge_follows = false;  // the knowledge-base learning runs next
};

// The pool learning of a turn answered from the pools. A phrase that is a
// member of the pool that answered it is learned into no pool, and the
// knowledge-base learning follows. Otherwise, when no reply has been shown
// yet (`last_reply_shown` empty), nothing at all is learned; else the phrase
// is appended to the pool chosen by the bot's previous reply, and the
// knowledge-base learning follows.
PoolLearned learn_into_pools(PoolLines& pools, std::string_view shown_phrase,
                             std::string_view last_reply_shown);

// The pool stage of a Say turn. Draws `reply_text` from the answering pool
// (set before anything else can fail), then runs learn_into_pools() on the
// pool files, each change saved at once. Returns whether
// the knowledge-base learning follows: false only when the phrase was not a
// member and no reply has been shown yet (`last_reply_shown` empty).
// Throws FileError.
bool pool_stage(EngineContext& context, Random& random, std::string_view shown_phrase,
                std::string_view last_reply_shown, std::string& reply_text);

}  // namespace tarsel
