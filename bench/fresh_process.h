#pragma once
// The first turn of a fresh process and the process's peak memory: each
// figure comes from a child process that runs one learning turn and reports.
// Also the runner for child processes that other figures use.
#include <cstddef>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace tarsel::bench {

// Child: one learning turn in `work`, the first of this process. Nothing of
// the knowledge base is read before the turn; the parent names the line to
// extend (`last_reply_hex`, hexadecimal bytes). Prints "<turn ms> <VmHWM kB>".
int child_turn(const std::filesystem::path& work, const std::string& last_reply_hex);

// Runs `argv` in `cwd`, with extra environment, and returns the first line
// of its output and the wall time until that line arrived.
std::pair<std::string, double> run_child(const std::vector<std::string>& argv, const std::filesystem::path& cwd,
                                         const std::vector<std::string>& env = {});

// The peak memory (VmHWM, kB) of a child turn on an empty knowledge base:
// what the process needs whatever the knowledge base's size.
double empty_hwm(const std::filesystem::path& data);

struct FreshFigures {
    double first_turn_ms = 0;
    double peak_mb = 0;  // above empty_hwm()
};

// Child turns, each on a fresh copy of the prepared folder `pristine`.
FreshFigures measure_fresh(const std::filesystem::path& data, const std::filesystem::path& pristine,
                           std::size_t entries, const std::string& last_reply, double empty_hwm_kb);

} // namespace tarsel::bench
