/*
 * Keeps the knowledge base and the two pools in memory, indexed, so that many turns can be learned
 * in a row, and turns transcripts into conversations to learn. KnowledgeStore maps each pattern to
 * the positions of its lines. Moving a line to the end leaves an empty hole that lines() squeezes
 * out, remapping the index. Trainer loads the three files once, and each learn() runs the pool
 * learning and then, when that allows it, the knowledge learning. save() writes only the stores
 * whose changed flag is set; train() walks every conversation of every transcript in order, saving
 * at checkpoints and at the end.
 */
#include "engine/training/training.h"

#include <algorithm>

#include "engine/rtf/rtf.h"
#include "engine/store/data_files.h"
#include "engine/store/engine_context.h"
#include "engine/store/line_list.h"
#include "engine/text/cp1251.h"
#include "engine/text/line_breaks.h"
#include "engine/text/phrase.h"

namespace tarsel {

// --- KnowledgeStore --------------------------------------------------------

KnowledgeStore::KnowledgeStore(std::vector<std::string> lines)
    : lines_(std::move(lines)), hole_(lines_.size(), false)
{
    // A line holds at most one pattern, so the map never needs more keys than there are lines.
    patterns_.reserve(lines_.size());
    for (std::size_t i = 1; i < lines_.size(); ++i)
        index(i);
}

void KnowledgeStore::index(std::size_t position)
{
    // Line 0 is the header: never a key.
    if (position == 0)
        return;
    // A line without a pattern gets no index entry and cannot be found by find_pattern().
    if (const auto pattern = line_pattern(lines_[position])) {
        // Looking the pattern up first builds a new key string only for a pattern not seen before;
        // positions are pushed in ascending order, so each list stays in file order.
        auto it = patterns_.find(*pattern);
        if (it == patterns_.end())
            it = patterns_.emplace(std::string(*pattern), Positions{}).first;
        it->second.at.push_back(position);
    }
}

std::optional<std::size_t> KnowledgeStore::find_pattern(std::string_view pattern)
{
    const auto it = patterns_.find(pattern);
    // A pattern whose positions all lie before head counts as absent.
    if (it == patterns_.end() || it->second.head == it->second.at.size())
        return std::nullopt;
    return it->second.at[it->second.head];
}

std::vector<std::size_t> KnowledgeStore::with_pattern(std::string_view pattern) const
{
    const auto it = patterns_.find(pattern);
    if (it == patterns_.end())
        return {};
    // Only the live part from head on; move_to_end() pushes the new position last, so the result
    // stays ascending.
    return {it->second.at.begin() + static_cast<std::ptrdiff_t>(it->second.head), it->second.at.end()};
}

void KnowledgeStore::append(std::string line)
{
    lines_.push_back(std::move(line));
    hole_.push_back(false);
    index(lines_.size() - 1);
    changed_ = true;
}

void KnowledgeStore::move_to_end(std::size_t position, std::string_view tail)
{
    const auto pattern = line_pattern(lines_[position]);
    // The line must have a pattern that index() recorded, or the lookup fails.
    Positions& p = patterns_.find(*pattern)->second;
    // Lines are always moved from the front of their pattern's list, since
    // find_pattern() gives the first; the search covers any other.
    const auto it = std::find(p.at.begin() + static_cast<std::ptrdiff_t>(p.head), p.at.end(), position);
    // Dropping the front entry costs only a step of head; any other entry is erased from the
    // vector.
    if (it == p.at.begin() + static_cast<std::ptrdiff_t>(p.head)) {
        ++p.head;
    } else {
        p.at.erase(it);
    }
    // Compacts once the dead prefix exceeds 16 and half the list: head 17 in a list of 30 gives 34
    // > 30, leaving 13 entries with head 0.
    if (p.head > 16 && p.head * 2 > p.at.size()) {
        p.at.erase(p.at.begin(), p.at.begin() + static_cast<std::ptrdiff_t>(p.head));
        p.head = 0;
    }

    // The tail never holds the pattern's end, so the moved line keeps its
    // pattern.
    std::string moved = std::move(lines_[position]);
    // The old slot stays, emptied and its memory freed, so every other position stays valid until
    // close_holes().
    lines_[position].clear();
    lines_[position].shrink_to_fit();
    hole_[position] = true;
    ++holes_;
    moved.append(tail);
    lines_.push_back(std::move(moved));
    hole_.push_back(false);
    // The moved line's new position is the largest in use, so pushing it last keeps the list
    // ascending.
    p.at.push_back(lines_.size() - 1);
    changed_ = true;
}

void KnowledgeStore::close_holes()
{
    if (holes_ == 0)
        return;
    std::vector<std::size_t> new_position(lines_.size());
    std::size_t out = 0;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        if (hole_[i])
            continue;
        new_position[i] = out;
        if (out != i)
            lines_[out] = std::move(lines_[i]);
        ++out;
    }
    lines_.resize(out);
    hole_.assign(out, false);
    holes_ = 0;
    // Hole positions lie only in the dropped prefix before head, so every remaining position has a
    // mapping.
    for (auto& [pattern, p] : patterns_) {
        p.at.erase(p.at.begin(), p.at.begin() + static_cast<std::ptrdiff_t>(p.head));
        p.head = 0;
        for (std::size_t& position : p.at)
            position = new_position[position];
    }
}

const std::vector<std::string>& KnowledgeStore::lines()
{
    // Positions obtained before this call no longer name the same lines once holes were closed.
    close_holes();
    return lines_;
}

// --- PoolStore -------------------------------------------------------------

PoolStore::PoolStore(std::vector<std::string> questions, std::vector<std::string> statements)
{
    pools_[0].lines = std::move(questions);
    pools_[1].lines = std::move(statements);
    for (One& one : pools_) {
        one.members.reserve(one.lines.size());
        for (std::size_t i = 1; i < one.lines.size(); ++i)
            one.members.insert(one.lines[i]);
    }
}

bool PoolStore::contains(Pool pool, std::string_view phrase)
{
    const One& one = of(pool);
    return one.members.find(phrase) != one.members.end();
}

void PoolStore::append(Pool pool, std::string line)
{
    One& one = of(pool);
    // The line becomes a member unless it is line 0 of an empty pool.
    if (!one.lines.empty())
        one.members.insert(line);
    one.lines.push_back(std::move(line));
    one.changed = true;
}

// --- Trainer ---------------------------------------------------------------

Trainer::Trainer(EngineContext& context) : context_(context)
{
    RichFileCache& cache = context.rich_files();
    // Training changes lines in place: each becomes a string of its own.
    std::vector<std::string> words = cache.take(files::kWords).to_vector();
    std::vector<std::string> questions = cache.take(files::kQuestions).to_vector();
    std::vector<std::string> statements = cache.take(files::kStatements).to_vector();
    knowledge_ = KnowledgeStore(std::move(words));
    pools_ = PoolStore(std::move(questions), std::move(statements));
}

void Trainer::start_conversation()
{
    // With no previous reply, the next turn counts no pair.
    previous_.clear();
}

void Trainer::learn(std::string_view phrase)
{
    // Counts every call, an empty phrase included.
    ++counts_.lines;
    if (phrase.empty()) {
        // The turn after an empty phrase follows an empty reply.
        previous_.clear();
        return;  // a turn without a phrase has no effect
    }
    std::string shown(phrase);
    const std::string current = normalise_phrase(shown);
    const std::string last_reply = to_upper(previous_);
    // A pair is counted as read whether or not a reply gets filed.
    if (!previous_.empty())
        ++counts_.pairs_read;

    // As in the pool branch of a Say turn: the pool learning, then the
    // knowledge-base learning with the shown phrase as the learning copy.
    const PoolLearned pooled = learn_into_pools(pools_, shown, previous_);
    counts_.pool_lines += pooled.line_added;
    // The knowledge base learns only when the pool learning says it follows.
    if (pooled.knowledge_follows) {
        const KnowledgeLearned learned = learn_knowledge(knowledge_, shown, current, shown, last_reply);
        counts_.new_patterns += learned.pattern_added;
        counts_.pairs_learned += learned.reply_filed;
    }
    previous_ = std::move(shown);
}

void Trainer::save()
{
    RichFileCache& cache = context_.rich_files();
    // Pools are written before the knowledge base. A flag is cleared only after its write returns,
    // so a throwing save leaves it set and the next save writes that file again.
    for (const Pool pool : {Pool::Questions, Pool::Statements}) {
        if (pools_.changed(pool)) {
            cache.save_uncached(pool_file(pool), pools_.lines(pool));
            pools_.mark_saved(pool);
        }
    }
    if (knowledge_.changed()) {
        cache.save_uncached(files::kWords, knowledge_.lines());
        knowledge_.mark_saved();
    }
    // Counted even when no file had changed.
    ++counts_.saves;
}

// --- Transcripts -----------------------------------------------------------

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kUserLabel = "USER:     ";
constexpr std::string_view kBotLabel = "CPU:     ";

// An empty line also counts as blank, since find_first_not_of gives npos.
bool blank(std::string_view line)
{
    return line.find_first_not_of(" \t") == std::string_view::npos;
}

bool ascii_iequals(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // Only ASCII letters are folded; every other byte must match exactly.
               const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
               return lower(x) == lower(y);
           });
}

class TranscriptBuilder {
public:
    void cut()
    {
        if (!current_.empty())
            transcript_.conversations.push_back(std::move(current_));
        // The vector is cleared after the move, so the next conversation starts empty.
        current_.clear();
    }
    void add(std::size_t number, std::string phrase)
    {
        current_.push_back({number, std::move(phrase)});
        ++transcript_.phrases;
    }
    void problem(std::size_t number, std::string message, bool skipped)
    {
        transcript_.problems.push_back({number, std::move(message), skipped});
    }
    Transcript finish()
    {
        // Closes the last conversation, which no blank line or separator ended.
        cut();
        return std::move(transcript_);
    }

private:
    Transcript transcript_;
    std::vector<TranscriptLine> current_;
};

}  // namespace

bool is_conversation_log(const std::filesystem::path& name, std::string_view bytes)
{
    // An RTF document is a log whatever its name; otherwise only the final name component is
    // compared.
    return is_rtf(bytes) || ascii_iequals(name.filename().string(), "Log.Tarsel");
}

Transcript read_plain_transcript(std::string_view bytes, TextEncoding encoding)
{
    // A leading byte-order mark switches to UTF-8 even when Cp1251 was asked for.
    if (bytes.starts_with(kUtf8Bom)) {
        bytes.remove_prefix(kUtf8Bom.size());
        encoding = TextEncoding::Utf8;
    }
    TranscriptBuilder out;
    std::size_t number = 0;
    detail::for_each_line(bytes, [&](std::string_view line) {
        // Blank lines are numbered too, so the numbers match the file's lines.
        ++number;
        if (blank(line)) {
            out.cut();
            return;
        }
        // Windows-1251 bytes are taken unchecked.
        if (encoding == TextEncoding::Cp1251) {
            out.add(number, std::string(line));
            return;
        }
        CheckedCp1251 converted = utf8_to_cp1251_checked(line);
        if (converted.invalid > 0) {
            // What the line says is not known: the next line follows nothing.
            out.problem(number,
                        "invalid UTF-8 at byte " + std::to_string(converted.first_invalid + 1) +
                            "; the line is skipped and ends its conversation",
                        true);
            out.cut();
            return;
        }
        // The line is still taken, with "?" in place of each unmappable character, and is reported
        // as not skipped.
        if (converted.unmappable > 0) {
            out.problem(number,
                        std::to_string(converted.unmappable) +
                            (converted.unmappable == 1 ? " character" : " characters") +
                            " that Windows-1251 cannot hold, replaced by \"?\"",
                        false);
        }
        out.add(number, std::move(converted.text));
    });
    return out.finish();
}

Transcript read_conversation_log(std::string_view bytes)
{
    const std::vector<std::string> lines = is_rtf(bytes) ? read_rtf(bytes) : plain_file_lines(bytes);
    // A line of exactly 80 dashes or exactly 53 equals signs ends the conversation so far.
    const std::string block_start(80, '-');
    const std::string block_end(53, '=');
    TranscriptBuilder out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        if (line == block_start || line == block_end)
            out.cut();
        else if (line.starts_with(kUserLabel))
            out.add(i + 1, std::string(line.substr(kUserLabel.size())));
        else if (line.starts_with(kBotLabel))
            out.add(i + 1, std::string(line.substr(kBotLabel.size())));
    }
    return out.finish();
}

// --- A training run ------------------------------------------------------

TrainingCounts train(EngineContext& context, const std::vector<Transcript>& transcripts,
                     const TrainingOptions& options)
{
    Trainer trainer(context);
    // With checkpoint 100 the first save comes once pairs_read reaches 100, the next 100 pairs
    // after that save.
    std::size_t checkpoint_at = options.checkpoint;
    std::size_t next_progress = options.progress_every;
    for (const Transcript& transcript : transcripts) {
        for (const auto& conversation : transcript.conversations) {
            trainer.start_conversation();
            for (const TranscriptLine& line : conversation) {
                trainer.learn(line.phrase);
                const TrainingCounts& counts = trainer.counts();
                if (options.checkpoint != 0 && counts.pairs_read >= checkpoint_at) {
                    trainer.save();
                    checkpoint_at = counts.pairs_read + options.checkpoint;
                }
                // progress_every 0 reports after every line, since lines is then always at or past
                // the threshold.
                if (options.progress && counts.lines >= next_progress) {
                    options.progress(counts);
                    next_progress = counts.lines + options.progress_every;
                }
            }
        }
    }
    if (options.progress)
        options.progress(trainer.counts());
    // Always saves at the end, even right after a checkpoint; only changed files are written.
    trainer.save();
    return trainer.counts();
}

}  // namespace tarsel
