#pragma once
// Start-up of the window program: from fork to the main window shown with
// the knowledge base loaded (tarsel-startup-bench run as a child).
#include <cstddef>
#include <filesystem>

namespace tarsel::bench {

// Median wall time in ms of starting the window program in `work`; -1 when
// the benchmarks were built without the windows.
double measure_startup(const std::filesystem::path& work, std::size_t entries);

} // namespace tarsel::bench
