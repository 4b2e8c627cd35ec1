#include "engine/dialogue.h"

#include <cstdint>

#include "engine/engine_context.h"
#include "engine/fixed_pools.h"
#include "engine/keyword_scan.h"
#include "engine/knowledge_base.h"
#include "engine/phrase.h"
#include "engine/pools.h"
#include "engine/word_lists.h"

namespace tarsel {

namespace {

constexpr std::size_t kLongPhraseLength = 110;
constexpr std::uint32_t kMsPerDay = 86'400'000;
constexpr std::uint32_t kIdleThresholdMin = 60;
constexpr std::uint32_t kIdleThresholdMax = 90;

} // namespace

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
    std::string shown = cpu_cpu ? exchange_phrase() : host.input_text();
    if (shown.empty())
        return std::nullopt;  // nothing to answer (an empty exchange file): no effect at all

    random_.reseed();
    const std::string previous_line = host.previous_line();
    normalise(shown);
    const ReplySource source = decide_reply(shown, previous_line);
    show_turn(host, shown, cpu_cpu);
    return source;
}

void Dialogue::normalise(std::string& shown)
{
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

void Dialogue::show_turn(DialogueHost& host, const std::string& shown, bool cpu_cpu)
{
    const std::string& reply = state_.reply_text;
    host.play(Cue::UserLine);
    host.add_user_line(shown);
    transcript_.add("USER:     " + shown);
    host.play(Cue::BotReply);
    host.add_reply_line(reply);
    transcript_.add("CPU:     " + reply);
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
    std::string phrase = memo1_.text();
    if (phrase.size() >= 2 && phrase.compare(phrase.size() - 2, 2, "\r\n") == 0)
        phrase.resize(phrase.size() - 2);  // keeps the room for a final "."
    return phrase;
}

void Dialogue::load_exchange(std::string_view read_path)
{
    LineList buffer;
    buffer.load_plain(context_, read_path);
    memo1_ = std::move(buffer);
}

} // namespace tarsel
