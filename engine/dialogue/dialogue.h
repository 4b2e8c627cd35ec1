#pragma once
// The dialogue engine's turn: one incoming phrase in, one reply out, with
// learning into the knowledge base and the pools. The on-screen steps of the
// turn (cues, adding lines to the dialogue view, clearing the input line,
// starting the farewell close) are asked of a DialogueHost in the order the
// turn needs them, so the window and the terminal front end run the same turn.
//
// docs/architecture.md follows one turn from the key press to the saved files.
#include <optional>
#include <string>

#include "engine/dialogue/random.h"
#include "engine/sound/cue.h"
#include "engine/store/data_files.h"
#include "engine/store/line_list.h"

namespace tarsel {

class EngineContext;

// What a turn needs from the window (or the terminal front end).
// All strings are Windows-1251 bytes.
class DialogueHost {
public:
    virtual ~DialogueHost() = default;

    // Cpu\Cpu mode: the phrase is the exchange buffer's whole text and the
    // reply is written to exchange_path().
    virtual bool cpu_cpu_mode() const = 0;
    // The input line's text.
    virtual std::string input_text() const = 0;
    // Second-to-last line of the dialogue view; "" with fewer than two lines.
    virtual std::string previous_line() const = 0;
    // The exchange settings' write path.
    virtual std::string exchange_path() const = 0;

    virtual void play(Cue cue) = 0;
    // Sets the user colour and font, then adds the line to the dialogue view.
    virtual void add_user_line(const std::string& shown_phrase) = 0;
    // Sets the bot colour and font, then adds the line to the dialogue view.
    virtual void add_reply_line(const std::string& reply) = 0;
    // Sets the idle-remark colour, then adds the line to the dialogue view.
    virtual void add_idle_remark(const std::string& remark) = 0;
    // Empties the input line (a real change plays the key click).
    virtual void clear_input() = 0;
    // Enables the farewell close timer.
    virtual void start_farewell() = 0;
};

// Which rule or stage of a Say turn's decision gave the reply.
enum class ReplySource {
    Repeat,         // the phrase equals the previous user line: Base\Povtor.Dat
    RudeWord,       // a rude word: Base\X.Dat
    LongPhrase,     // 110 characters or more on a length-test draw: Base\BigString.Dat
    KnowledgeBase,  // a reply filed under the first pattern that occurs in the phrase
    Topic,          // no pattern and a topic word: ReplyText as it was, nothing learned
    Pool,           // the question or statement pool, with the learning that follows it
};

struct DialogueState {
    std::string current_phrase;    // CurrentPhrase
    std::string last_reply;        // LastReply
    std::string last_reply_shown;  // LastReplyShown
    std::string reply_text;        // ReplyText
    int idle_ticks = 0;            // IdleTicks
};

class Dialogue {
public:
    // Files are read and written through `context`; both must outlive the
    // dialogue.
    Dialogue(EngineContext& context, Random& random);

    // One Say turn: normalises the phrase, decides the reply (learning on
    // the way) and shows the turn. Returns which rule answered. Throws
    // FileError when a file cannot be opened or created; what the turn did
    // before that stays done. A turn with an empty phrase ends without any
    // effect and returns nullopt.
    std::optional<ReplySource> say(DialogueHost& host);

    // One tick of the idle-remark timer. Throws FileError when
    // Base\Pause.Dat cannot be opened. Returns true when a remark was made.
    bool idle_tick(DialogueHost& host);

    // Exchange poll, first step: loads the exchange file at the fixed read
    // path into the exchange buffer (line breaks normalised to CR LF).
    void load_exchange(std::string_view read_path = files::kExchangeRead);
    // The phrase of a Say turn in Cpu\Cpu mode: the exchange buffer's text
    // without the line break that ends it.
    std::string exchange_phrase() const;

    DialogueState& state() { return state_; }
    const DialogueState& state() const { return state_; }
    // Memo1: the rude-word list, doubling as the exchange buffer.
    LineList& exchange_buffer() { return memo1_; }
    const LineList& topics() const { return memo4_; }
    const LineList& farewells() const { return memo2_; }
    // RichEdit4: "USER:     " and "CPU:     " lines.
    LineList& transcript() { return transcript_; }
    const LineList& transcript() const { return transcript_; }

    Random& random() { return random_; }

    // For tests that hold other code against the turn's learning: every turn
    // is answered from the pools, as when no rule before them answers (no
    // repeat, rude-word, topic or long-phrase rule, no knowledge-base match).
    void set_pools_answer_every_turn(bool on) { pools_answer_every_turn_ = on; }

private:
    // Sets CurrentPhrase, upper-cases LastReply and gives the shown phrase
    // its capital first letter and final punctuation.
    void normalise(std::string& shown);
    // The decision: the first rule that sets ReplyText ends it.
    ReplySource decide_reply(const std::string& shown, const std::string& previous_line);
    // The pool stage and, when it says so, the knowledge-base learning.
    ReplySource pool_answer(const std::string& shown);
    // The output stage: the two lines on screen and in the transcript, the
    // exchange write, the dialogue state, the farewell test.
    void show_turn(DialogueHost& host, std::string shown, bool cpu_cpu);
    // Cpu\Cpu mode: the reply becomes the exchange buffer and is saved to
    // the exchange settings' write path.
    void send_reply(const std::string& path);

    EngineContext& context_;
    Random& random_;
    DialogueState state_;
    LineList memo1_;
    LineList memo2_;
    LineList memo4_;
    LineList transcript_;
    bool pools_answer_every_turn_ = false;
};

}  // namespace tarsel
