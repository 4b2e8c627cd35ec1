/*
 * Times start-ups of the window program, but only when TARSEL_STARTUP_BENCH names it. Otherwise
 * the figures keep their defaults. `pristine` is copied to `work` once, and each repetition runs
 * the program as an offscreen child until its first line, which must be "ready".
 */
#include "bench/startup.h"

#include <string>
#include <vector>

#include "bench/common.h"
#include "bench/data.h"

namespace tarsel::bench {

namespace fs = std::filesystem;

StartupFigures measure_startup([[maybe_unused]] const fs::path& pristine,
                               [[maybe_unused]] const fs::path& work, [[maybe_unused]] int reps)
{
    StartupFigures f;
#ifdef TARSEL_STARTUP_BENCH
    copy_tree(pristine, work);
    wait_settled(work);
    // The toolkit's own memory, and the knowledge base decoded.
    const std::size_t memory =
        static_cast<std::size_t>(2 * fs::file_size(work / "Base" / "Words.Dat")) + (256 << 20);
    std::vector<double> starts, rss;
    for (int i = 0; i < reps; ++i) {
        ChildSpec window;
        window.argv = {TARSEL_STARTUP_BENCH};
        window.cwd = work;
        window.env = {"QT_QPA_PLATFORM=offscreen"};
        window.until_first_line = true;
        window.quiet = true;  // the toolkit's complaints about a missing sound server
        ready_memory(memory);
        const ChildResult r = run_child(window);
        if (r.first_line != "ready")
            die("start-up child: " + r.first_line);
        starts.push_back(r.ms);
        rss.push_back(static_cast<double>(r.peak_rss_kb) / 1024);
    }
    // All repetitions share one copy, which is removed only at the end.
    fs::remove_all(work);
    f.ms = median(starts);
    f.peak_rss_mb = median(rss);
#endif
    return f;
}

}  // namespace tarsel::bench
