#pragma once
// The knowledge base Base\Words.Dat. Line 0 is a header; every later line
// that has a pattern is an entry: the upper-cased pattern, "^", then the
// replies, each followed by ";". Nothing is escaped, so ";" and "^" typed in
// a phrase are stored as they are and shift the separators.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/dialogue/random.h"
#include "engine/store/line_list.h"
#include "engine/text/line_table.h"

namespace tarsel {

class EngineContext;

// Index of the "^" that ends the line's pattern: the first "^" after the
// line's first character. nullopt when the line has none (no pattern).
std::optional<std::size_t> pattern_end(std::string_view line);

// The characters before that "^"; nullopt for a line without a pattern.
std::optional<std::string_view> line_pattern(std::string_view line);

// Number of ";" in the whole line, pattern included.
std::size_t reply_count(std::string_view line);

// Reply r (r >= 1) of an entry line: the separator is the pattern's "^" for
// r = 1 and the (r-1)-th ";" of the line otherwise; the reply starts right
// after the separator (whatever that character is) and runs to the next ";"
// after its first character, or to the end of the line. "" when the line
// has no such separator or nothing follows it.
std::string_view line_reply(std::string_view line, std::size_t r);

// First line from 1 on with replies whose pattern occurs in the phrase
// (keyword scan); lines without a pattern or without replies are passed over.
std::optional<std::size_t> find_answering_line(const LineTable& lines, std::string_view current_phrase);

// First line from 1 on whose pattern equals `pattern` byte for byte.
std::optional<std::size_t> find_pattern(const LineTable& lines, std::string_view pattern);

// Knowledge-base lookup: loads Base\Words.Dat and, on a match, draws one of
// the answering line's replies into `reply_text`. Returns whether it matched;
// `reply_text` is untouched otherwise. Throws FileError.
bool knowledge_base_lookup(EngineContext& context, Random& random, std::string_view current_phrase,
                           std::string& reply_text);

// The knowledge base's lines as the learning changes them. A Say turn learns
// into the file itself, loading it for every step and saving every change;
// training learns into lines held in memory for a whole run. The rules of the
// learning (below) are written once, over this.
class KnowledgeLines {
public:
    virtual ~KnowledgeLines() = default;
    // The first line from 1 on whose pattern equals `pattern` byte for byte,
    // as a position that move_to_end() takes; nullopt when there is none.
    virtual std::optional<std::size_t> find_pattern(std::string_view pattern) = 0;
    // Adds a line at the end.
    virtual void append(std::string line) = 0;
    // Removes the line at `position` (from find_pattern()) and adds it at the
    // end with `tail` appended.
    virtual void move_to_end(std::size_t position, std::string_view tail) = 0;
};

// What one learning step changed.
struct KnowledgeLearned {
    bool pattern_added = false;  // a line "PATTERN^" was appended
    bool reply_filed = false;    // the shown phrase was filed as a reply
};

// The new pattern: unless a line's pattern equals the current phrase (the
// phrase is known: nothing at all is learned then), appends the upper-cased
// learning copy followed by "^". Returns whether it did.
bool learn_pattern(KnowledgeLines& base, std::string_view learning_copy, std::string_view current_phrase);

// Files the shown phrase under the bot's previous reply (upper-cased): the
// first line whose pattern equals it is moved to the end with the phrase and
// ";" appended. Nothing when `last_reply` is empty or no line has that
// pattern. Returns whether a line was extended.
bool file_reply(KnowledgeLines& base, std::string_view shown_phrase, std::string_view last_reply);

// The knowledge-base learning of one turn: learn_pattern(), and when that
// added the pattern, file_reply() (whose search includes the line just
// added).
KnowledgeLearned learn_knowledge(KnowledgeLines& base, std::string_view learning_copy,
                                 std::string_view current_phrase, std::string_view shown_phrase,
                                 std::string_view last_reply);

// Knowledge-base learning in a Say turn: learn_knowledge() on the file
// Base\Words.Dat, loaded for each step, each change saved at once. Throws
// FileError; what was saved before the failing step stays saved.
void knowledge_base_learn(EngineContext& context, std::string_view learning_copy,
                          std::string_view current_phrase, std::string_view shown_phrase,
                          std::string_view last_reply);

}  // namespace tarsel
