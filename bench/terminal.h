#pragma once
// Whole runs of the terminal front end, each against its floor: a fresh
// copy of the prepared folder, tarsel-console fed `turns` typed phrases on
// standard input (the first turn of a run learns nothing; every later one
// learns into a pool and the knowledge base), the conversation log written
// at the end as always. The saves it makes are counted, and the floor run
// right after it streams the files it read and makes the same saves.
#include <cstddef>
#include <filesystem>
#include <map>
#include <string>

namespace tarsel::bench {

struct TerminalFigures {
    double program_ms = 0;
    double floor_ms = 0;
    double peak_rss_mb = 0;  // of the program
    int saves = 0;           // per run (the same in every run)
    std::map<std::string, int> saves_by_file;
};

// Medians of `reps` runs. `work` is replaced by a copy of `pristine` for
// each; `self` is this program (the floor's child).
TerminalFigures measure_terminal(const std::filesystem::path& pristine, const std::filesystem::path& work,
                                 const std::string& self, int turns, int reps);

}  // namespace tarsel::bench
