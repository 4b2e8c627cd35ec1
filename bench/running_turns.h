#pragma once
// Say turns of a program that has been running a while: learning turns
// (the pools answer and learn, the knowledge base gets a new line and
// extends another) and lookup hits near the end of the knowledge base.
#include <cstddef>
#include <filesystem>
#include <string>

#include "bench/data.h"
#include "engine/dialogue.h"
#include "engine/engine_context.h"

namespace tarsel::bench {

// A pattern near the end of the knowledge base that has replies, with its
// line.
struct Target {
    std::string pattern;
    std::string line;
};

// The first entry with replies among the last `from_end` lines.
Target target_near_end(EngineContext& context, std::size_t from_end);

// One learning turn: the phrase misses the lookup, the pools answer and learn,
// the knowledge base gets a new line and extends the line of `last_reply`.
// Returns its time in ms.
double learning_turn(Dialogue& dialogue, Gen& g, const std::string& last_reply, std::size_t n);

struct RunningFigures {
    double learning_turn_ms = 0;
    double lookup_hit_ms = 0;
};

// Medians of `reps` learning turns (each checked) and `reps` lookup hits in
// `work`, after one turn of each to warm up.
RunningFigures measure_running(const std::filesystem::path& work, std::size_t entries,
                               const std::string& last_reply, int reps);

} // namespace tarsel::bench
