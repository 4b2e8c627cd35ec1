#include "bench/terminal.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>
#include <vector>

#include "bench/common.h"
#include "bench/data.h"
#include "bench/floor.h"

namespace tarsel::bench {

namespace fs = std::filesystem;

namespace {

void rest(const fs::path& dir)
{
    sync_folder_tree(dir);
    std::this_thread::sleep_for(std::chrono::seconds(2));
}

}  // namespace

TerminalFigures measure_terminal(const fs::path& pristine, const fs::path& work, const std::string& self,
                                 int turns, int reps)
{
    TerminalFigures f;
    std::vector<double> program, floor, rss;
    const fs::path input = work.parent_path() / (work.filename().string() + ".input");
    // What a run may need of fresh memory: the files it reads, decoded, and
    // the page cache of what it writes (the knowledge base in this
    // program's shape twice per learning turn, a pool, the log).
    std::uintmax_t data = 0;
    for (const char* name : {"Words.Dat", "W1.Dat", "W2.Dat"})
        data += fs::file_size(pristine / "Base" / name);
    const std::size_t memory =
        static_cast<std::size_t>(std::min<std::uintmax_t>(3 * data + (64 << 20), std::uintmax_t{3} << 30));
    for (int rep = 0; rep < reps; ++rep) {
        Gen g(static_cast<std::uint64_t>(1000 * turns + rep));
        {
            std::ofstream in(input, std::ios::trunc);
            for (int t = 0; t < turns; ++t)
                in << typed_phrase_utf8(g, static_cast<std::size_t>(100 * rep + t)) << '\n';
        }
        copy_tree(pristine, work);
        wait_settled(work);

        const fs::path base = work / "Base";
        std::map<std::string, int> saves;
        {
            SaveCounter counter(base);
            ChildSpec console;
            console.argv = {TARSEL_CONSOLE_BINARY, "--workdir", work.string(), "--quiet", "--raw"};
            console.cwd = work;
            console.stdin_file = input;
            ready_memory(memory);
            const ChildResult r = run_child(console);
            if (r.status != 0)
                die("tarsel-console ended with status " + std::to_string(r.status));
            saves = counter.collect();
            program.push_back(r.ms);

            rss.push_back(static_cast<double>(r.peak_rss_kb) / 1024);
        }
        int total = 0;
        for (const auto& [name, n] : saves)
            total += n;
        // Every run saves the log once; every learning turn a pool once and
        // the knowledge base once or twice.
        if (saves["Log.Tarsel"] != 1 || (turns > 1 && saves["Words.Dat"] < turns - 1))
            die("unexpected saves in a run of " + std::to_string(turns) + " turns");
        if (rep == 0) {
            f.saves = total;
            f.saves_by_file = saves;
        } else if (total != f.saves) {
            f.saves = -1;  // not the same in every run
        }

        FloorPlan plan;
        plan.save_dir = base;
        // The files the turns read: the knowledge base, the statement pool
        // (a typed phrase without "?" is answered from it), the log, and
        // any other file they saved.
        plan.reads = {pristine / "Base" / "Words.Dat", pristine / "Base" / "W2.Dat",
                      pristine / "Base" / "Log.Tarsel"};
        if (saves.contains("W1.Dat"))
            plan.reads.push_back(pristine / "Base" / "W1.Dat");
        for (const auto& [name, n] : saves) {
            const auto bytes = fs::file_size(base / name);
            for (int i = 0; i < n; ++i)
                plan.saves.push_back({name, bytes});
        }
        // Each save of the program replaced a file (the first one of each
        // name the file as it was before the run): so do the floor's.
        for (const auto& [name, n] : saves)
            fs::copy_file(pristine / "Base" / name, base / ("floor-" + name),
                          fs::copy_options::overwrite_existing);
        // Both start with the disk at rest: what the file system still does
        // after the program's saves or a copy (writing back, discarding the
        // blocks of replaced files) is no part of either figure.
        rest(work);
        SaveCounter floor_counter(base);
        ChildSpec floor_spec;
        floor_spec.argv = floor_command(self, plan);
        floor_spec.cwd = work;
        ready_memory(memory);
        const ChildResult r = run_child(floor_spec);
        if (r.status != 0)
            die("the floor failed");
        int floor_total = 0;
        for (const auto& [name, n] : floor_counter.collect())
            floor_total += n;
        if (floor_total != total)
            die("the floor did not make the program's number of saves");
        floor.push_back(r.ms);
        std::fprintf(stderr, "  %d turn(s), run %d: program %.1f ms, floor %.1f ms\n", turns, rep + 1,
                     program.back(), r.ms);
        fs::remove_all(work);
        rest(work.parent_path());
    }
    fs::remove(input);
    f.program_ms = median(program);
    f.floor_ms = median(floor);
    f.peak_rss_mb = median(rss);
    return f;
}

}  // namespace tarsel::bench
