#include "engine/dialogue/dialogue.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>

#include "engine/dialogue/fixed_pools.h"
#include "engine/dialogue/keyword_scan.h"
#include "engine/dialogue/knowledge_base.h"
#include "engine/dialogue/pools.h"
#include "engine/dialogue/word_lists.h"
#include "engine/store/engine_context.h"
#include "engine/store/file_io.h"
#include "engine/text/phrase.h"

namespace tarsel {

namespace {

constexpr std::size_t kLongPhraseLength = 110;
constexpr std::uint32_t kMsPerDay = 86'400'000;
constexpr std::uint32_t kIdleThresholdMin = 60;
constexpr std::uint32_t kIdleThresholdMax = 90;

// Before the user's and the bot's lines in the transcript.
constexpr std::string_view kUserTag = "USER:     ";
constexpr std::string_view kBotTag = "CPU:     ";

// Where the first CR or LF of a text stands (npos without one), found at
// memchr() speed: the text may be an exchange file of megabytes.
std::size_t first_line_break(std::string_view text)
{
    const void* cr = std::memchr(text.data(), '\r', text.size());
    const std::size_t end =
        cr ? static_cast<std::size_t>(static_cast<const char*>(cr) - text.data()) : text.size();
    const void* lf = std::memchr(text.data(), '\n', end);
    if (lf)
        return static_cast<std::size_t>(static_cast<const char*>(lf) - text.data());
    return cr ? end : std::string_view::npos;
}

// The lines of a plain-text file's bytes, as LineList::load_plain() makes
// them. A file of one line, the shape a peer writes, becomes that line
// without being copied: an exchange file may be megabytes long.
std::vector<std::string> plain_lines(std::string&& bytes)
{
    const std::size_t end = first_line_break(bytes);
    if (end == std::string::npos) {
        if (bytes.empty())
            return {};
    } else {
        const bool crlf = bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n';
        if (end + (crlf ? 2 : 1) != bytes.size())
            return plain_file_lines(bytes);  // more than one line
        bytes.resize(end);
    }
    if (bytes.starts_with("\xEF\xBB\xBF"))
        return plain_file_lines(bytes);  // UTF-8, to be converted
    std::vector<std::string> lines;
    lines.push_back(std::move(bytes));
    return lines;
}

// The whole file, read into memory of its size (and `room` bytes more) at
// once instead of memory that grows (and is copied) as the pieces arrive.
// Throws FileError "Cannot open file <program_path>" as read_file() does.
std::string read_whole_file(const EngineContext& context, std::string_view program_path, std::size_t room)
{
    const std::filesystem::path resolved = context.resolve(program_path);
    const FileSystem& files = context.files();
    std::string bytes;
    const std::optional<FileStamp> stamp = resolved.empty() ? std::nullopt : files.stamp(resolved);
    if (stamp && stamp->size > 0 && static_cast<std::uint64_t>(stamp->size) < bytes.max_size() - room)
        bytes.reserve(static_cast<std::size_t>(stamp->size) + room);
    read_file_pieces(
        files, program_path, resolved, [&bytes](std::string_view piece) { bytes.append(piece); }, nullptr);
    return bytes;
}

// The exchange buffer's one line (what a peer writes), lent to a Say turn
// as its phrase, so that an exchange file of megabytes is not copied once
// more. The turn gives the phrase its capital first letter and final
// punctuation; should it end before it is done with the buffer (a file that
// cannot be read or saved), the line goes back into the buffer as it was.
class LentLine {
public:
    explicit LentLine(std::string& line) : line_(line), phrase_(std::move(line)), size_(phrase_.size())
    {
        line_.clear();
        if (size_ > 0) {
            first_ = phrase_.front();
            last_ = phrase_.back();
        }
    }
    LentLine(const LentLine&) = delete;
    LentLine& operator=(const LentLine&) = delete;
    ~LentLine()
    {
        if (kept_)
            return;
        // Normalising changed the first byte and the last one (a "," became
        // a ".") or appended one.
        phrase_.resize(size_);
        if (size_ > 0) {
            phrase_.front() = first_;
            phrase_.back() = last_;
        }
        line_ = std::move(phrase_);
    }

    std::string& phrase() { return phrase_; }
    // The turn is done with the buffer: the phrase is the turn's.
    void keep() { kept_ = true; }

private:
    std::string& line_;
    std::string phrase_;
    std::size_t size_;
    char first_ = 0;
    char last_ = 0;
    bool kept_ = false;
};

}  // namespace

Dialogue::Dialogue(EngineContext& context, Random& random)
    : context_(context), random_(random), memo1_(rude_word_list()), memo2_(farewell_list()),
      memo4_(topic_list())
{
}

std::optional<ReplySource> Dialogue::say(DialogueHost& host)
{
    const bool cpu_cpu = host.cpu_cpu_mode();
    // In Cpu\Cpu mode the phrase is the exchange buffer's whole text, line
    // breaks included (but for the one that ends it).
    std::optional<LentLine> lent;
    std::string copied;
    if (cpu_cpu && memo1_.count() == 1)
        lent.emplace(memo1_.lines().front());
    else
        copied = cpu_cpu ? exchange_phrase() : host.input_text();
    std::string& shown = lent ? lent->phrase() : copied;
    if (shown.empty())
        return std::nullopt;  // nothing to answer (an empty exchange file): no effect at all

    random_.reseed();
    const std::string previous_line = host.previous_line();
    normalise(shown);
    const ReplySource source = decide_reply(shown, previous_line);
    if (lent)
        lent->keep();  // the buffer is not read again in this turn
    show_turn(host, std::move(shown), cpu_cpu);
    return source;
}

void Dialogue::normalise(std::string& shown)
{
    // The previous turn's phrase goes before this one's copy is made.
    std::string().swap(state_.current_phrase);
    state_.current_phrase = normalise_phrase(shown);
    if (!state_.last_reply.empty())
        make_upper(state_.last_reply);
}

ReplySource Dialogue::decide_reply(const std::string& shown, const std::string& previous_line)
{
    if (pools_answer_every_turn_)
        return pool_answer(shown);
    const std::string& current = state_.current_phrase;
    std::string& reply = state_.reply_text;
    if (shown == previous_line) {
        reply = fixed_pool_pick(context_, random_, files::kRepeat);
        return ReplySource::Repeat;
    }
    if (list_scan(memo1_, current)) {
        reply = fixed_pool_pick(context_, random_, files::kRude);
        return ReplySource::RudeWord;
    }
    const bool topic = list_scan(memo4_, current).has_value();

    const std::uint32_t branch = random_.draw(6) + 1;
    if (branch != 2 && branch != 6 && shown.size() >= kLongPhraseLength) {
        reply = fixed_pool_pick(context_, random_, files::kLongPhrase);
        return ReplySource::LongPhrase;
    }
    if (knowledge_base_lookup(context_, random_, current, reply))
        return ReplySource::KnowledgeBase;
    if (topic)
        return ReplySource::Topic;  // says again whatever it said last
    return pool_answer(shown);
}

ReplySource Dialogue::pool_answer(const std::string& shown)
{
    // The learning copy is the shown phrase as normalised; nothing in the
    // decision changes either.
    if (pool_stage(context_, random_, shown, state_.last_reply_shown, state_.reply_text))
        knowledge_base_learn(context_, shown, state_.current_phrase, shown, state_.last_reply);
    return ReplySource::Pool;
}

void Dialogue::show_turn(DialogueHost& host, std::string shown, bool cpu_cpu)
{
    // The phrase can be an exchange file of megabytes, so each copy of it
    // counts. In Cpu\Cpu mode nothing reads the exchange buffer again before
    // the reply replaces it (below), and nothing here can fail before that:
    // its copy of the phrase goes before the view and the transcript take
    // theirs.
    if (cpu_cpu)
        memo1_ = LineList();
    const std::string& reply = state_.reply_text;
    host.play(Cue::UserLine);
    host.add_user_line(shown);
    // The shown phrase is needed no more: it becomes the transcript line
    // (in place when it has room for the tag, as an exchange text has), and
    // a phrase of one line is taken over by the transcript without a copy.
    shown.insert(0, kUserTag);
    if (first_line_break(shown) == std::string::npos)
        transcript_.lines().push_back(std::move(shown));
    else
        transcript_.add(shown);
    host.play(Cue::BotReply);
    host.add_reply_line(reply);
    std::string bot_line;
    bot_line.reserve(kBotTag.size() + reply.size());
    bot_line.append(kBotTag).append(reply);
    transcript_.add(bot_line);
    if (cpu_cpu)
        send_reply(host.exchange_path());

    state_.last_reply_shown = reply;
    state_.last_reply = reply;
    host.clear_input();
    state_.idle_ticks = 0;

    // Every farewell line that equals the phrase starts the farewell close.
    const auto& farewells = memo2_.lines();
    for (std::size_t i = 1; i < farewells.size(); ++i) {
        if (farewells[i] == state_.current_phrase)
            host.start_farewell();
    }
}

void Dialogue::send_reply(const std::string& path)
{
    memo1_.clear();
    memo1_.add(state_.reply_text);
    context_.paths().ensure_drive_folder(path);
    memo1_.save_plain(context_, path);
}

bool Dialogue::idle_tick(DialogueHost& host)
{
    // Reseed from the clock and draw until the threshold is 60 or more. Each
    // try with the clock unchanged gives the same number again, so the tries
    // that succeed are those of the following milliseconds: try them in turn
    // instead of waiting for the clock to move on.
    std::uint32_t ms = random_.now_ms() % kMsPerDay;
    std::uint32_t threshold = 0;
    for (std::uint32_t tries = 0; tries < kMsPerDay; ++tries) {
        random_.seed(ms);
        threshold = random_.draw(kIdleThresholdMax) + 1;
        if (threshold >= kIdleThresholdMin)
            break;
        ms = (ms + 1) % kMsPerDay;
    }

    ++state_.idle_ticks;
    if (state_.idle_ticks < static_cast<int>(threshold))
        return false;

    state_.reply_text = fixed_pool_pick(context_, random_, files::kIdle);
    host.add_idle_remark(state_.reply_text);
    host.play(Cue::BotReply);
    state_.idle_ticks = 0;
    return true;
}

std::string Dialogue::exchange_phrase() const
{
    // Every line of the buffer is followed by CR LF, so its text ends with
    // the line break that ends the exchange file. That break closes the
    // peer's line and is no part of what it said: without dropping it the
    // final punctuation would stand alone on a line after it, and be learned
    // so. Line breaks between the lines of a longer file stay.
    std::size_t size = 0;
    for (const std::string& line : memo1_.lines())
        size += line.size() + 2;
    std::string phrase;
    // Room for the final "." and for the transcript's tag that show_turn()
    // puts before the phrase: an exchange text can be megabytes long.
    phrase.reserve(size + 1 + kUserTag.size());
    for (const std::string& line : memo1_.lines()) {
        phrase += line;
        phrase += "\r\n";
    }
    if (!phrase.empty())
        phrase.resize(phrase.size() - 2);
    return phrase;
}

void Dialogue::load_exchange(std::string_view read_path)
{
    // What LineList::load_plain() does, with the file read at its size and
    // a file of one line taken over as it is, with room for what a turn adds
    // to it as its phrase (the final "." and the transcript's tag). On
    // failure the buffer keeps what it held.
    memo1_ = LineList(plain_lines(read_whole_file(context_, read_path, 1 + kUserTag.size())));
}

}  // namespace tarsel
