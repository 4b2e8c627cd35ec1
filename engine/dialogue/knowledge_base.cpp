#include "engine/dialogue/knowledge_base.h"

#include <algorithm>

#include "engine/dialogue/keyword_scan.h"
#include "engine/store/data_files.h"
#include "engine/store/engine_context.h"
#include "engine/text/phrase.h"

namespace tarsel {

std::optional<std::size_t> pattern_end(std::string_view line)
{
    // The first character always belongs to the pattern, even a "^".
    if (line.size() < 2)
        return std::nullopt;
    const std::size_t caret = line.find('^', 1);
    if (caret == std::string_view::npos)
        return std::nullopt;
    return caret;
}

std::optional<std::string_view> line_pattern(std::string_view line)
{
    const auto end = pattern_end(line);
    if (!end)
        return std::nullopt;
    return line.substr(0, *end);
}

std::size_t reply_count(std::string_view line)
{
    return static_cast<std::size_t>(std::count(line.begin(), line.end(), ';'));
}

std::string_view line_reply(std::string_view line, std::size_t r)
{
    std::size_t separator = std::string_view::npos;
    if (r <= 1) {
        const auto end = pattern_end(line);
        if (!end)
            return {};
        separator = *end;
    } else {
        std::size_t seen = 0;
        for (std::size_t i = 0; i < line.size(); ++i) {
            if (line[i] == ';' && ++seen == r - 1) {
                separator = i;
                break;
            }
        }
        if (separator == std::string_view::npos)
            return {};
    }
    const std::size_t first = separator + 1;
    if (first >= line.size())
        return {};
    // The first character is taken whatever it is, a ";" included.
    const std::size_t stop = line.find(';', first + 1);
    return line.substr(first, stop == std::string_view::npos ? std::string_view::npos : stop - first);
}

std::optional<std::size_t> find_answering_line(const LineTable& lines, std::string_view current_phrase)
{
    if (lines.size() < 2)
        return std::nullopt;
    // Line i + 1's pattern as the keyword i; none for a line passed over.
    const auto pattern = [&](std::size_t i) -> std::string_view {
        const std::string_view line = lines[i + 1];
        if (line.size() < 2)
            return {};
        // A pattern longer than the phrase cannot occur in it, so the "^"
        // is looked for only as far as the phrase is long.
        const std::string_view head = line.substr(0, current_phrase.size() + 1);
        const std::size_t end = head.find('^', 1);
        if (end == std::string_view::npos || end + 1 == line.size())
            return {};  // no pattern short enough, or no replies yet
        return line.substr(0, end);
    };
    const auto found = first_keyword_found(lines.size() - 1, pattern, current_phrase);
    if (!found)
        return std::nullopt;
    return *found + 1;
}

std::optional<std::size_t> find_pattern(const LineTable& lines, std::string_view pattern)
{
    // A line's pattern ends at its first "^" after the first character, so
    // it holds no "^" after its first character; a wanted pattern that does
    // (or an empty one) is no line's pattern. Otherwise the line's pattern
    // equals `pattern` exactly when the line starts with it and a "^"
    // follows.
    const std::size_t n = pattern.size();
    if (n == 0 || pattern.find('^', 1) != std::string_view::npos)
        return std::nullopt;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        if (line.size() > n && line[n] == '^' && line.compare(0, n, pattern) == 0)
            return i;
    }
    return std::nullopt;
}

bool knowledge_base_lookup(EngineContext& context, Random& random, std::string_view current_phrase,
                           std::string& reply_text)
{
    const Lines& base = context.rich_files().read(files::kWords);
    const auto i = find_answering_line(base, current_phrase);
    if (!i)
        return false;
    const std::string_view line = base[*i];
    const auto count = static_cast<std::uint32_t>(reply_count(line));
    // A line without ";" still has its one reply after the "^" (draw(0) = 0).
    const std::size_t r = random.draw(count) + 1;
    reply_text = std::string(line_reply(line, r));
    return true;
}

bool learn_pattern(KnowledgeLines& base, std::string_view learning_copy, std::string_view current_phrase)
{
    // The equality test is with the current phrase, not with the pattern that
    // would be added: they are equal only when the phrase was typed with its
    // final punctuation.
    if (base.find_pattern(current_phrase))
        return false;
    base.append(to_upper(learning_copy) + '^');
    return true;
}

bool file_reply(KnowledgeLines& base, std::string_view shown_phrase, std::string_view last_reply)
{
    if (last_reply.empty())
        return false;  // the bot has not spoken yet: nothing to file the phrase under
    const auto i = base.find_pattern(last_reply);
    if (!i)
        return false;
    std::string tail(shown_phrase);
    tail += ';';
    base.move_to_end(*i, tail);
    return true;
}

KnowledgeLearned learn_knowledge(KnowledgeLines& base, std::string_view learning_copy,
                                 std::string_view current_phrase, std::string_view shown_phrase,
                                 std::string_view last_reply)
{
    KnowledgeLearned learned;
    learned.pattern_added = learn_pattern(base, learning_copy, current_phrase);
    if (learned.pattern_added)
        learned.reply_filed = file_reply(base, shown_phrase, last_reply);
    return learned;
}

namespace {

// Base\Words.Dat as a Say turn learns into it: every step reads the file as
// it stands, every change is saved at once. The cache only spares parsing it
// again while it has not changed (rich_file_cache.h).
class KnowledgeFile : public KnowledgeLines {
public:
    explicit KnowledgeFile(EngineContext& context) : cache_(context.rich_files()) {}

    std::optional<std::size_t> find_pattern(std::string_view pattern) override
    {
        const auto i = tarsel::find_pattern(cache_.read(files::kWords), pattern);
        found_pattern_ = pattern;
        return i;
    }

    void append(std::string line) override
    {
        Lines changed = cache_.take(files::kWords);
        changed.add(line);
        // The next step loads the file again, as saved.
        cache_.save(files::kWords, std::move(changed));
    }

    void move_to_end(std::size_t position, std::string_view tail) override
    {
        Lines changed = cache_.take(files::kWords);
        // The position comes from the file as it stood a moment ago; should
        // anyone have changed it since, look the line up again rather than
        // extend the wrong one.
        std::optional<std::size_t> i = position;
        const auto p = line_pattern(changed.line(static_cast<std::ptrdiff_t>(position)));
        if (!p || *p != found_pattern_) {
            i = tarsel::find_pattern(changed, found_pattern_);
            if (!i)
                return;
        }
        std::string extended(changed[*i]);
        changed.remove(static_cast<std::ptrdiff_t>(*i));
        extended.append(tail);
        changed.add(extended);
        cache_.save(files::kWords, std::move(changed));
    }

private:
    RichFileCache& cache_;
    std::string found_pattern_;
};

}  // namespace

void knowledge_base_learn(EngineContext& context, std::string_view learning_copy,
                          std::string_view current_phrase, std::string_view shown_phrase,
                          std::string_view last_reply)
{
    KnowledgeFile base(context);
    learn_knowledge(base, learning_copy, current_phrase, shown_phrase, last_reply);
}

}  // namespace tarsel
