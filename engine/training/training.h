#pragma once
// Teaching the bot from transcripts. A conversation of lines L1 ... Ln is
// learned as n Say turns answered from the pools, in which the person types
// Li after the bot said L(i-1) as it would have been shown (nothing before
// L1): the knowledge base and the pools end as after those turns, by the
// same rules (knowledge_base.h, pools.h), but no reply is drawn, no fixed
// pool is read and nothing is logged. The files are loaded once and saved
// once at the end, or at checkpoints.
#include <array>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/dialogue/knowledge_base.h"
#include "engine/dialogue/pools.h"
#include "engine/store/rich_file_cache.h"

namespace tarsel {

class EngineContext;

// Hash of strings that also takes string views, for lookups without a copy.
struct StringHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// The knowledge base's lines in memory, indexed by pattern, for learning
// many turns in a row. A line moved to the end leaves a hole behind that
// lines() closes.
class KnowledgeStore : public KnowledgeLines {
public:
    explicit KnowledgeStore(std::vector<std::string> lines = {});

    std::optional<std::size_t> find_pattern(std::string_view pattern) override;
    void append(std::string line) override;
    void move_to_end(std::size_t position, std::string_view tail) override;

    // The line at a position that find_pattern() gave.
    const std::string& at(std::size_t position) const { return lines_[position]; }
    // Positions of every line from 1 on whose pattern equals `pattern`, in
    // file order.
    std::vector<std::size_t> with_pattern(std::string_view pattern) const;
    // The lines in file order.
    const std::vector<std::string>& lines();
    // Whether a line was added or changed since the last mark_saved().
    bool changed() const { return changed_; }
    void mark_saved() { changed_ = false; }

private:
    // Positions of the lines that have one pattern, oldest first.
    struct Positions {
        std::vector<std::size_t> at;
        std::size_t head = 0;  // entries before it were moved away
    };
    void index(std::size_t position);
    void close_holes();

    std::vector<std::string> lines_;
    std::vector<bool> hole_;
    std::size_t holes_ = 0;
    std::unordered_map<std::string, Positions, StringHash, std::equal_to<>> patterns_;
    bool changed_ = false;
};

// The question and statement pools in memory, with a set of each pool's
// members (its lines from 1 on).
class PoolStore : public PoolLines {
public:
    PoolStore(std::vector<std::string> questions = {}, std::vector<std::string> statements = {});

    bool contains(Pool pool, std::string_view phrase) override;
    void append(Pool pool, std::string line) override;

    const std::vector<std::string>& lines(Pool pool) const { return of(pool).lines; }
    bool changed(Pool pool) const { return of(pool).changed; }
    void mark_saved(Pool pool) { of(pool).changed = false; }

private:
    struct One {
        std::vector<std::string> lines;
        std::unordered_set<std::string, StringHash, std::equal_to<>> members;
        bool changed = false;
    };
    One& of(Pool pool) { return pools_[pool == Pool::Questions ? 0 : 1]; }
    const One& of(Pool pool) const { return pools_[pool == Pool::Questions ? 0 : 1]; }

    std::array<One, 2> pools_;
};

// What training has done so far.
struct TrainingCounts {
    std::size_t lines = 0;          // phrases taken as typed (turns)
    std::size_t pairs_read = 0;     // turns that followed a reply of the bot
    std::size_t pairs_learned = 0;  // replies filed in the knowledge base
    std::size_t new_patterns = 0;   // lines "PATTERN^" added to the knowledge base
    std::size_t pool_lines = 0;     // lines added to the pools
    std::size_t saves = 0;          // checkpoints and the final save
};

// Learns turns into the knowledge base and the pools of a working folder.
class Trainer {
public:
    // Loads Base\Words.Dat, Base\W1.Dat and Base\W2.Dat. Throws FileError
    // "Cannot open file ..."; nothing is written then.
    explicit Trainer(EngineContext& context);

    // The next phrase starts a conversation: it follows no reply.
    void start_conversation();
    // One turn: the person types `phrase` (Windows-1251, as typed). An empty
    // phrase learns nothing, and the phrase after it follows an empty reply.
    void learn(std::string_view phrase);
    // Saves each file changed since the last save, crash-safe, the pools
    // before the knowledge base. Throws FileError "Cannot create file ...".
    void save();

    const TrainingCounts& counts() const { return counts_; }
    KnowledgeStore& knowledge() { return knowledge_; }
    PoolStore& pools() { return pools_; }

private:
    EngineContext& context_;
    KnowledgeStore knowledge_;
    PoolStore pools_;
    std::string previous_;  // the bot's previous reply as shown; "" for none
    TrainingCounts counts_;
};

// --- Transcripts -----------------------------------------------------------

enum class TextEncoding { Utf8, Cp1251 };

struct TranscriptLine {
    std::size_t number = 0;  // line of its file, from 1 (a paragraph of an RTF log)
    std::string phrase;      // Windows-1251
};

// Something wrong with one line of a transcript.
struct TranscriptProblem {
    std::size_t line = 0;
    std::string message;
    bool skipped = false;  // the line was left out (else it was taken as repaired)
};

struct Transcript {
    std::vector<std::vector<TranscriptLine>> conversations;
    std::vector<TranscriptProblem> problems;
    std::size_t phrases = 0;
};

// Whether a file is read as a conversation log: an RTF document, or a file
// named Log.Tarsel (any case).
bool is_conversation_log(const std::filesystem::path& name, std::string_view bytes);

// A plain-text transcript: one phrase per line (CR LF, LF or CR), blank lines
// (nothing but spaces and tabs) between conversations. UTF-8 text (a leading
// byte-order mark is skipped) is converted to Windows-1251: a line that is no
// UTF-8 is skipped and ends its conversation, and a character that
// Windows-1251 lacks becomes "?", as in the window; both are reported.
// With Cp1251 the bytes are taken as they are, unless the file starts with
// the UTF-8 byte-order mark.
Transcript read_plain_transcript(std::string_view bytes, TextEncoding encoding);

// The conversation log (RTF or plain, as the program reads it): one
// conversation per logged dialogue, made of its "USER:" and "CPU:" lines in
// order without their labels; other lines are skipped.
Transcript read_conversation_log(std::string_view bytes);

// --- A training run ------------------------------------------------------

struct TrainingOptions {
    // Save every `checkpoint` pairs read (0: only at the end).
    std::size_t checkpoint = 0;
    // Called after every `progress_every` lines and once more before the
    // final save.
    std::function<void(const TrainingCounts&)> progress = {};
    std::size_t progress_every = 1024;
};

// Learns every conversation of the transcripts in order and saves. Throws
// FileError; files saved at a checkpoint before the failure stay saved.
TrainingCounts train(EngineContext& context, const std::vector<Transcript>& transcripts,
                     const TrainingOptions& options = {});

}  // namespace tarsel
