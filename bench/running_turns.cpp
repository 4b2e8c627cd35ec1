/*
 * Times a dialogue that has been running for a while. It opens an engine context on `work`, with a
 * random source whose seed function always returns 777. It first times learning turns and checks
 * after each that the knowledge base's last line begins with the previous reply. It then times
 * lookups of a pattern found near the end of the knowledge base, checking each time that the reply
 * is one of that line's replies. One untimed call of each kind comes first, and the figures are
 * medians.
 */
#include "bench/running_turns.h"

#include <vector>

#include "bench/common.h"
#include "engine/knowledge_base.h"
#include "engine/random.h"

namespace tarsel::bench {

namespace {

// Read, not taken, so that what the cache keeps stays there as it would in
// the running program.
void check_learned(EngineContext& context, const std::string& last_reply)
{
    const Lines& kb = context.rich_files().read(files::kWords);
    // An empty knowledge base fails the check as well.
    if (kb.empty() || !kb.back().starts_with(last_reply + '^'))
        die("the learning turn did not extend the expected line");
}

double lookup_hit(Dialogue& dialogue, const Target& t)
{
    Host host;
    host.input = t.pattern;  // typed by the user; it holds the pattern
    const auto t0 = Clock::now();
    dialogue.say(host);
    const double ms = ms_since(t0);
    const std::string& reply = dialogue.state().reply_text;
    // The reply must follow a '^' or a ';' in the target line, so it has to be one of that line's
    // replies. An empty reply fails.
    if (reply.empty() || (t.line.find('^' + reply) == std::string::npos &&
                              t.line.find(';' + reply) == std::string::npos))
        die("the lookup did not answer from the expected line");
    return ms;
}

} // namespace

Target target_near_end(EngineContext& context, std::size_t from_end)
{
    const Lines& kb = context.rich_files().read(files::kWords);
    const std::size_t count = kb.size();
    for (std::size_t i = count > from_end ? count - from_end : 1; i < count; ++i) {
        const std::string line(kb[i]);
        const auto p = line_pattern(line);
        // The line must be longer than its pattern plus one separator. The pattern "AB" in the
        // line "AB^" gives 3 < 3, so that line is skipped.
        if (p && p->size() + 1 < line.size())
            return {std::string(*p), line};
    }
    die("no entry line near the end");
}

double learning_turn(Dialogue& dialogue, Gen& g, const std::string& last_reply, std::size_t n)
{
    Host host;
    host.input = shown_phrase(g, 25, 50);
    // The phrase's final character is replaced by " n!", for example " 100!", so each turn types a
    // different phrase.
    host.input.pop_back();
    host.input += ' ' + std::to_string(n) + '!';
    auto& st = dialogue.state();
    // Both fields are set so that the turn extends the line of `last_reply`, which is what
    // check_learned expects.
    st.last_reply = last_reply;
    st.last_reply_shown = last_reply;
    const auto t0 = Clock::now();
    dialogue.say(host);
    return ms_since(t0);
}

RunningFigures measure_running(const std::filesystem::path& work, std::size_t entries,
                               const std::string& last_reply, int reps)
{
    EngineContext context(work);
    Random random([] { return 777u; });
    Dialogue dialogue(context, random);
    Gen g(entries * 3 + 1);
    RunningFigures figures;

    learning_turn(dialogue, g, last_reply, 1);  // warm-up: the turns of a running program
    std::vector<double> turns;
    for (int i = 0; i < reps; ++i) {
        turns.push_back(learning_turn(dialogue, g, last_reply, 100 + static_cast<std::size_t>(i)));
        check_learned(context, last_reply);
    }
    figures.learning_turn_ms = median(turns);

    // The search reads the knowledge base as the learning turns left it.
    const Target t = target_near_end(context, 20);
    std::vector<double> hits;
    // A warm-up call: its time is dropped, but its reply is still checked.
    lookup_hit(dialogue, t);
    for (int i = 0; i < reps; ++i)
        hits.push_back(lookup_hit(dialogue, t));
    figures.lookup_hit_ms = median(hits);
    return figures;
}

} // namespace tarsel::bench
