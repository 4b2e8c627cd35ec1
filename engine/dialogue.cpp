#include "engine/dialogue.h"

#include <cstdint>

#include "engine/file_io.h"
#include "engine/fixed_pools.h"
#include "engine/keyword_scan.h"
#include "engine/knowledge_base.h"
#include "engine/paths.h"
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

Dialogue::Dialogue(Random& random)
    : random_(random), memo1_(rude_word_list()), memo2_(farewell_list()), memo4_(topic_list())
{
}

void Dialogue::say(DialogueHost& host)
{
    const bool cpu_cpu = host.cpu_cpu_mode();
    // In Cpu\Cpu mode the phrase is the exchange buffer's whole text, line
    // breaks included (but for the one that ends it).
    std::string shown = cpu_cpu ? exchange_phrase() : host.input_text();
    if (shown.empty())
        return;  // nothing to answer (an empty exchange file): no effect at all

    random_.reseed();
    const std::string previous_line = host.previous_line();
    bool topic = false;

    state_.current_phrase = to_upper(shown);
    if (!state_.last_reply.empty())
        make_upper(state_.last_reply);
    capitalize_first(shown);
    apply_final_punctuation(shown);
    const std::string learning_copy = shown;
    const std::string& current = state_.current_phrase;

    // Decision: the first rule that sets the reply ends it.
    [&] {
        if (shown == previous_line) {
            state_.reply_text = fixed_pool_pick(random_, files::kRepeat);
            return;
        }
        if (list_scan(memo1_, current)) {
            state_.reply_text = fixed_pool_pick(random_, files::kRude);
            return;
        }
        topic = list_scan(memo4_, current).has_value();

        const std::uint32_t branch = random_.draw(6) + 1;
        if (branch != 2 && branch != 6 && shown.size() >= kLongPhraseLength) {
            state_.reply_text = fixed_pool_pick(random_, files::kLongPhrase);
            return;
        }
        if (knowledge_base_lookup(random_, current, state_.reply_text))
            return;
        if (topic)
            return;  // says again whatever it said last
        if (pool_stage(random_, shown, state_.last_reply_shown, state_.reply_text))
            knowledge_base_learn(learning_copy, current, shown, state_.last_reply);
    }();

    const std::string& reply = state_.reply_text;
    host.play(Cue::UserLine);
    host.add_user_line(shown);
    transcript_.add("USER:     " + shown);
    host.play(Cue::BotReply);
    host.add_reply_line(reply);
    transcript_.add("CPU:     " + reply);

    if (cpu_cpu) {
        memo1_.clear();
        memo1_.add(reply);
        const std::string path = host.exchange_path();
        ensure_drive_folder(path);
        memo1_.save_plain(path);
    }

    state_.last_reply_shown = reply;
    state_.last_reply = reply;
    host.clear_input();
    state_.idle_ticks = 0;

    const auto& farewells = memo2_.lines();
    for (std::size_t i = 1; i < farewells.size(); ++i) {
        if (farewells[i] == current)
            host.start_farewell();
    }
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

    state_.reply_text = fixed_pool_pick(random_, files::kIdle);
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
    // Split into lines as the file is read, a piece at a time, so that a
    // long file is held once (as lines), not twice. Lines end as in
    // split_lines(): at CR LF, a lone CR or a lone LF.
    std::vector<std::string> lines;
    std::string line;
    bool after_cr = false;
    read_file_pieces(read_path, resolve_path(read_path), [&](std::string_view piece) {
        std::size_t start = 0;
        for (std::size_t i = 0; i < piece.size(); ++i) {
            const char c = piece[i];
            if (c == '\n' && after_cr) {
                // The LF of a CR LF: the CR ended the line already.
                after_cr = false;
                start = i + 1;
                continue;
            }
            after_cr = false;
            if (c != '\r' && c != '\n')
                continue;
            line.append(piece, start, i - start);
            start = i + 1;
            lines.push_back(std::move(line));
            line.clear();
            after_cr = c == '\r';
        }
        line.append(piece, start);
    }, nullptr);
    if (!line.empty())
        lines.push_back(std::move(line));
    memo1_ = LineList(std::move(lines));
}

} // namespace tarsel
