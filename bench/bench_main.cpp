// tarsel-bench: whole-process figures of the two programs against a floor
// measured in the same run on the same data.
//
//   tarsel-bench run <data-dir> [--shape rich|own|both] [--reps N] [entries...]
//       prepares missing data (kept for later runs), measures, prints the table
//   tarsel-bench floor ...   (child) the floor of one run, see floor.h
//
// Sizes default to 10,000, 100,000 and 1,000,000 entries. Per size and
// shape of the data files (data.h):
//   - terminal, 1 turn: tarsel-console answers one phrase and writes its log;
//   - terminal, 2 turns: the second one learns;
//   - terminal, 20 turns (up to 100,000 entries): 19 learning turns;
//   - window start-up: to the main window shown and usable (offscreen).
// Each terminal figure comes with its floor (floor.h) and the number of
// saves that both made; every figure is a median of whole processes.
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/common.h"
#include "bench/data.h"
#include "bench/floor.h"
#include "bench/startup.h"
#include "bench/terminal.h"

namespace fs = std::filesystem;
using namespace tarsel::bench;

namespace {

// Path of the running executable, read from the /proc/self/exe link, so that the children started
// below run this same binary in its prepare or floor mode.
std::string self_exe()
{
    return fs::read_symlink("/proc/self/exe").string();
}

// Text of the first line of `file` that starts with `key`, from two characters past its first
// colon on (skipping the ": " of /proc/cpuinfo); the whole line when it has no colon, and "?" when
// no line matches.
std::string first_match(const char* file, const char* key)
{
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        if (line.starts_with(key)) {
            const auto colon = line.find(':');
            return colon == std::string::npos ? line : line.substr(colon + 2);
        }
    }
    return "?";
}

void print_machine(const fs::path& data)
{
    utsname u{};
    ::uname(&u);
    std::string fs_type = "?";
    {
        std::ifstream mounts("/proc/mounts");
        std::string dev, mnt, type, rest;
        std::size_t best = 0;
        // The data folder's file system is that of the longest mount point its canonical path
        // starts with; on equal lengths the later line of /proc/mounts wins.
        const std::string where = fs::canonical(data).string();
        // Each line gives device, mount point and type as words; getline then takes the rest of
        // the line, so the next read starts on the next line.
        while (mounts >> dev >> mnt >> type && std::getline(mounts, rest)) {
            if (where.starts_with(mnt) && mnt.size() >= best) {
                best = mnt.size();
                fs_type = type;
            }
        }
    }
    std::printf("Machine: %s, %ld cores, %s RAM, Linux %s, %s file system\n\n",
                first_match("/proc/cpuinfo", "model name").c_str(), ::sysconf(_SC_NPROCESSORS_ONLN),
                first_match("/proc/meminfo", "MemTotal").c_str(), u.release, fs_type.c_str());
}

// A row's target: `limit` is compared with the ratio to the floor when the row has a floor, else
// with the program's milliseconds; `text` is printed before the verdict.
struct Target {
    double limit = 0;  // 0: none
    const char* text = "";
};

// Prints one table row. `saves` of 0 or more is printed as the count, -1 as "varied", any other
// negative value as "-"; floor and ratio stay empty unless `floor_ms` is positive. Example: 120 ms
// against a 30 ms floor gives 4.00x, which meets a limit of 5 but not one of 4.
void row(std::size_t entries, Shape shape, double words_mb, const char* op, int saves, double program_ms,
         double floor_ms, const Target& t, double rss_mb)
{
    char saves_text[16] = "-";
    if (saves >= 0)
        std::snprintf(saves_text, sizeof saves_text, "%d", saves);
    else if (saves == -1)
        std::snprintf(saves_text, sizeof saves_text, "varied");
    char floor_text[32] = "";
    char ratio_text[32] = "";
    double ratio = 0;
    if (floor_ms > 0) {
        ratio = program_ms / floor_ms;
        std::snprintf(floor_text, sizeof floor_text, "%.1f", floor_ms);
        std::snprintf(ratio_text, sizeof ratio_text, "%.2fx", ratio);
    }
    std::string verdict;
    if (t.limit > 0) {
        const double measured = floor_ms > 0 ? ratio : program_ms;
        verdict = std::string(t.text) + (measured <= t.limit ? ": met" : ": NOT met");
    }
    // Peak RSS as a multiple of the Words.Dat size; 0 when that size is 0, so nothing is divided
    // by zero.
    const double rss_ratio = words_mb > 0 ? rss_mb / words_mb : 0;
    std::printf("| %zu | %s | %.1f | %s | %s | %.1f | %s | %s | %s | %.0f MB (%.2fx) |\n", entries,
                shape_name(shape), words_mb, op, saves_text, program_ms, floor_text, ratio_text,
                verdict.c_str(), rss_mb, rss_ratio);
    // Flushed per row, so that each figure shows as soon as it is taken even when the output goes
    // to a file or pipe and later figures run long.
    std::fflush(stdout);
}

// Prepares every size and shape, then prints the machine line, the header, a reference start-up
// row and, per size and shape, the terminal and window rows. An empty `sizes` means 10,000,
// 100,000 and 1,000,000 entries.
int run(const fs::path& data, std::vector<std::size_t> sizes, const std::vector<Shape>& shapes,
        int reps_override)
{
    if (sizes.empty())
        sizes = {10000, 100000, 1000000};
    fs::create_directories(data);
    // Prepared by child processes: the figures' processes are forked from
    // this one, and a forked child starts with its parent's resident memory
    // as its peak, so this one stays small.
    const std::string self = self_exe();
    // Folders are named "<entries>-<rich|own>" under `data`; prepare returns at once for a folder
    // it already completed, so later runs reuse it.
    for (const Shape shape : shapes) {
        for (const std::size_t n : sizes) {
            ChildSpec prep;
            prep.argv = {self, "prepare", (data / (std::to_string(n) + "-" + shape_dir_name(shape))).string(),
                         std::to_string(n), shape_dir_name(shape)};
            prep.cwd = data;
            // A failed preparation ends the whole run with status 2 before any figure is printed.
            if (run_child(prep).status != 0)
                die("preparing the data failed");
        }
    }

    print_machine(data);
    std::printf(
        "| entries | shape | Words.Dat MB | operation | saves | program ms | floor ms | x floor | target "
        "| peak RSS (x Words.Dat) |\n");
    std::printf("|---:|---|---:|---|---:|---:|---:|---:|---|---:|\n");
    std::fflush(stdout);

    {
        // What the window costs whatever the knowledge base: the default data.
        const StartupFigures s = measure_startup(TARSEL_SOURCE_DATA, data / "work" / "default", 5);
        if (s.ms >= 0)
            std::printf("| (default data) | plain | 0.0 | window start-up, for reference | - | %.1f | | | | "
                        "%.0f MB |\n",
                        s.ms, s.peak_rss_mb);
    }

    for (const std::size_t n : sizes) {
        for (const Shape shape : shapes) {
            std::fprintf(stderr, "measuring %zu entries, %s\n", n, shape_name(shape));
            const fs::path pristine = data / (std::to_string(n) + "-" + shape_dir_name(shape));
            const fs::path work = data / "work" / "run";
            // In decimal megabytes (1e6 bytes), the unit of the table's MB columns and of the RSS
            // ratio.
            const double words_mb = static_cast<double>(fs::file_size(pristine / "Base" / "Words.Dat")) / 1e6;
            // An override of 0 or less keeps the defaults: 3 repetitions from 1,000,000 entries
            // on, 5 below.
            const int reps = reps_override > 0 ? reps_override : n >= 1000000 ? 3 : 5;
            // From 1,000,000 entries on, the 20-turn figure is left out and a peak-RSS summary row
            // is added.
            const bool big = n >= 1000000;

            const TerminalFigures one = measure_terminal(pristine, work, self, 1, reps);
            row(n, shape, words_mb, "terminal, 1 turn", one.saves, one.program_ms, one.floor_ms,
                n >= 1000000      ? Target{5, "<= 5x"}
                    : n >= 100000 ? Target{4, "<= 4x"}
                                  : Target{},
                one.peak_rss_mb);

            const TerminalFigures two = measure_terminal(pristine, work, self, 2, reps);
            row(n, shape, words_mb, "terminal, 2 turns (one learns)", two.saves, two.program_ms, two.floor_ms,
                n >= 100000 ? Target{1.5, "<= 1.5x"} : Target{}, two.peak_rss_mb);

            if (!big) {
                const TerminalFigures twenty = measure_terminal(pristine, work, self, 20, reps);
                row(n, shape, words_mb, "terminal, 20 turns", twenty.saves, twenty.program_ms,
                    twenty.floor_ms, n >= 100000 ? Target{1.2, "<= 1.2x"} : Target{}, twenty.peak_rss_mb);
            }

            const StartupFigures s = measure_startup(pristine, data / "work" / "window", reps);
            // The window row passes -2 saves and a zero floor, so it prints "-" for saves, leaves
            // floor and ratio empty and judges its target on milliseconds; a negative `ms` leaves
            // the row out.
            if (s.ms >= 0)
                row(n, shape, words_mb, "window start-up to usable", -2, s.ms, 0,
                    big               ? Target{300, "<= 300 ms"}
                        : n >= 100000 ? Target{100, "<= 100 ms"}
                                      : Target{},
                    s.peak_rss_mb);
            if (big) {
                // Peak of the 1-turn, 2-turn and window figures against 1.5 times Words.Dat; e.g.
                // 900 MB against a 500 MB Words.Dat is 1.80x, not met.
                const double peak = std::max({one.peak_rss_mb, two.peak_rss_mb, s.peak_rss_mb});
                std::printf("| %zu | %s | %.1f | peak RSS of the above | | | | | <= 1.5x Words.Dat: %s | "
                            "%.0f MB (%.2fx) |\n",
                            n, shape_name(shape), words_mb, peak <= 1.5 * words_mb ? "met" : "NOT met", peak,
                            peak / words_mb);
            }
        }
    }
    return 0;
}

}  // namespace

// Dispatches on the first argument: "floor" and "prepare" are the child modes that run starts,
// "run" is the user's command. Anything else prints the usage and returns 2; an exception in any
// mode also ends with status 2 through die.
int main(int argc, char** argv)
{
    try {
        if (argc >= 2 && std::strcmp(argv[1], "floor") == 0)
            return floor_child(argc, argv);
        if (argc == 5 && std::strcmp(argv[1], "prepare") == 0) {
            // Any shape word other than "own" prepares the rich-edit shape; the sound files come
            // from the source tree's data.
            prepare(argv[2], std::strtoull(argv[3], nullptr, 10),
                    std::strcmp(argv[4], "own") == 0 ? Shape::OwnWriter : Shape::RichEdit,
                    fs::path(TARSEL_SOURCE_DATA) / "Sound");
            return 0;
        }
        if (argc >= 3 && std::strcmp(argv[1], "run") == 0) {
            std::vector<std::size_t> sizes;
            std::vector<Shape> shapes{Shape::RichEdit, Shape::OwnWriter};
            int reps = 0;
            // Options follow the data folder; `--shape` with a word other than rich or own selects
            // both shapes, and every other argument is read as an entry count.
            for (int i = 3; i < argc; ++i) {
                const std::string_view a = argv[i];
                if (a == "--shape" && i + 1 < argc) {
                    const std::string_view s = argv[++i];
                    shapes = s == "rich" ? std::vector{Shape::RichEdit}
                        : s == "own"     ? std::vector{Shape::OwnWriter}
                                         : std::vector{Shape::RichEdit, Shape::OwnWriter};
                } else if (a == "--reps" && i + 1 < argc) {
                    // A count that does not parse gives 0, which keeps the default repetitions.
                    reps = std::atoi(argv[++i]);
                } else {
                    sizes.push_back(std::strtoull(argv[i], nullptr, 10));
                }
            }
            // Made absolute because the children are run with the data folder as their working
            // directory, where a relative path would no longer lead to it.
            return run(fs::absolute(argv[2]), sizes, shapes, reps);
        }
    } catch (const std::exception& e) {
        die(e.what());
    }
    std::fprintf(stderr,
                 "usage: tarsel-bench run <data-dir> [--shape rich|own|both] [--reps N] [entries...]\n");
    return 2;
}
