// tarsel-bench: how the knowledge base's cost grows with its size.
//
//   tarsel-bench run <data-dir> [sizes...]   prepare missing data, measure, print the table
//   tarsel-bench turn <work-dir> <hex>       (child) one learning turn in a fresh process;
//                                            prints "<turn ms> <VmHWM kB>"
//
// Every figure is taken against the floor of the same run: reading the
// knowledge base's bytes once and writing them twice with plain system calls,
// once without and once with fsync after each write. One file per family of
// figures: floor.cpp, running_turns.cpp, fresh_process.cpp, startup.cpp; the
// data they run on comes from data.cpp.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/common.h"
#include "bench/data.h"
#include "bench/floor.h"
#include "bench/fresh_process.h"
#include "bench/running_turns.h"
#include "bench/startup.h"
#include "engine/engine_context.h"

namespace fs = std::filesystem;
using namespace tarsel::bench;

namespace {

struct Row {
    std::size_t entries = 0;
    double file_mb = 0;
    Floor floor;
    double turn_warm = 0, turn_first = 0, lookup = 0, startup = -1;
    double peak_mb = 0;
};

Row measure(const fs::path& data, std::size_t entries, double empty_hwm_kb)
{
    Row row;
    row.entries = entries;
    const fs::path pristine = data / std::to_string(entries);
    prepare(pristine, entries);
    const fs::path work = data / "work" / std::to_string(entries);
    copy_tree(pristine, work);
    const fs::path words = work / "Base" / "Words.Dat";
    std::string last_reply;
    {
        tarsel::EngineContext context(work);
        last_reply = target_near_end(context, 10).pattern;
    }
    row.file_mb = static_cast<double>(fs::file_size(words)) / 1e6;

    const int reps = entries >= 1000000 ? 3 : entries >= 100000 ? 5 : 11;
    row.floor = measure_floor(words, reps);

    const FreshFigures fresh = measure_fresh(data, pristine, entries, last_reply, empty_hwm_kb);
    row.turn_first = fresh.first_turn_ms;
    row.peak_mb = fresh.peak_mb;

    const RunningFigures running = measure_running(work, entries, last_reply, reps);
    row.turn_warm = running.learning_turn_ms;
    row.lookup = running.lookup_hit_ms;

    row.startup = measure_startup(work, entries);
    fs::remove_all(work);
    return row;
}

void print_table(const std::vector<Row>& rows)
{
    std::printf("| entries | file MB | figure | ms | x floor+fsync | x floor | target |\n");
    std::printf("|---:|---:|---|---:|---:|---:|---|\n");
    for (const Row& r : rows) {
        const auto line = [&](const char* figure, double ms, const std::string& target) {
            std::printf("| %zu | %.1f | %s | %.2f | %.2f | %.2f | %s |\n", r.entries, r.file_mb, figure,
                        ms, ms / r.floor.sync_ms, ms / r.floor.plain_ms, target.c_str());
        };
        char buf[128];
        line("read file once", r.floor.read_ms, "");
        line("floor: read once, write twice", r.floor.plain_ms, "");
        line("floor with fsync (judged)", r.floor.sync_ms, "");
        const bool big = r.entries >= 100000;
        std::snprintf(buf, sizeof buf, "%s1.5x floor+fsync", big ? "<= " : "(<= ");
        std::string t = buf;
        if (!big)
            t += ")";
        line("learning turn, running program", r.turn_warm, t);
        line("learning turn, first of a process", r.turn_first, t);
        std::snprintf(buf, sizeof buf, "<= 1.2x read once: %.2fx", r.lookup / r.floor.read_ms);
        line("lookup hit near the end", r.lookup, buf);
        if (r.startup >= 0)
            line("start-up to window shown and loaded", r.startup,
                 r.entries == 100000 ? "< 300 ms" : "");
        const double file = r.file_mb;
        std::printf("| %zu | %.1f | peak memory above empty | %.1f MB | | | <= 3x file: %.2fx |\n",
                    r.entries, file, r.peak_mb, file > 0 ? r.peak_mb / file : 0.0);
    }
}

int run(const fs::path& data, std::vector<std::size_t> sizes)
{
    if (sizes.empty())
        sizes = {1000, 10000, 100000, 1000000};
    fs::create_directories(data);
    for (std::size_t n : sizes)
        prepare(data / std::to_string(n), n);
    const double empty = empty_hwm(data);
    std::vector<Row> rows;
    for (std::size_t n : sizes) {
        std::fprintf(stderr, "measuring %zu entries\n", n);
        rows.push_back(measure(data, n, empty));
    }
    print_table(rows);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    try {
        if (argc >= 4 && std::strcmp(argv[1], "turn") == 0)
            return child_turn(argv[2], argv[3]);
        if (argc >= 3 && std::strcmp(argv[1], "run") == 0) {
            std::vector<std::size_t> sizes;
            for (int i = 3; i < argc; ++i)
                sizes.push_back(std::strtoull(argv[i], nullptr, 10));
            return run(fs::absolute(argv[2]), sizes);
        }
    } catch (const std::exception& e) {
        die(e.what());
    }
    std::fprintf(stderr, "usage: tarsel-bench run <data-dir> [entries...]\n");
    return 2;
}
