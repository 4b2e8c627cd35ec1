#pragma once
// Start-up of the window program: from fork to the main window shown, the
// start-up load done and the input line usable (tarsel-startup-bench run as
// a child on the offscreen platform).
#include <filesystem>

namespace tarsel::bench {

struct StartupFigures {
    double ms = -1;  // -1 when the benchmarks were built without the windows
    double peak_rss_mb = 0;
};

// Medians of `reps` starts in a copy of `pristine` made at `work`.
StartupFigures measure_startup(const std::filesystem::path& pristine, const std::filesystem::path& work,
                               int reps);

}  // namespace tarsel::bench
