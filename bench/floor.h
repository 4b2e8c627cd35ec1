#pragma once
// The floor that every figure is judged against: reading the knowledge
// base's bytes once and writing them twice with plain system calls, as is and
// with fsync after each write (every save of the program is synced).
#include <filesystem>

namespace tarsel::bench {

struct Floor {
    double read_ms = 0;
    double plain_ms = 0;  // read once + write twice
    double sync_ms = 0;   // the same with fsync after each write
};

// Medians of `reps` runs on the file `words`; the copies go beside it and
// are removed again.
Floor measure_floor(const std::filesystem::path& words, int reps);

} // namespace tarsel::bench
