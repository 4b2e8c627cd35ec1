#include "bench/startup.h"

#include <string>
#include <vector>

#include "bench/common.h"
#include "bench/fresh_process.h"

namespace tarsel::bench {

namespace fs = std::filesystem;

double measure_startup([[maybe_unused]] const fs::path& work, [[maybe_unused]] std::size_t entries)
{
#ifdef TARSEL_STARTUP_BENCH
    // The window program needs its sound cues.
    fs::copy(fs::path(TARSEL_SOURCE_DATA) / "Sound", work / "Sound",
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    std::vector<double> starts;
    for (int i = 0; i < (entries >= 1000000 ? 3 : 5); ++i) {
        const auto [out, wall] = run_child({TARSEL_STARTUP_BENCH}, work, {"QT_QPA_PLATFORM=offscreen"});
        if (out != "ready")
            die("start-up child: " + out);
        starts.push_back(wall);
    }
    return median(starts);
#else
    return -1;
#endif
}

} // namespace tarsel::bench
