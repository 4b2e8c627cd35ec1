#pragma once
// The floor that every whole-process figure is judged against, run as a
// process of its own in the same run and on the same data: it streams the
// files the operation reads through one reused buffer and makes the same
// synced saves as the operation, each the same size: write to a new file
// beside the target, fsync it, rename it over the target, fsync the folder.
// Its targets are copies of the files that the operation's saves replaced,
// so that its first save of a name replaces a file of the same size too.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tarsel::bench {

struct FloorSave {
    std::string name;  // saved as "floor-<name>" in the save folder
    std::uint64_t bytes = 0;
};

struct FloorPlan {
    std::vector<std::filesystem::path> reads;
    std::filesystem::path save_dir;
    std::vector<FloorSave> saves;
};

// The command line that runs the plan in a child (`self` is this program).
std::vector<std::string> floor_command(const std::string& self, const FloorPlan& plan);

// The child: "floor <save-dir> (read <path> | save <name> <bytes>)...".
// Leaves its saved files in place; returns the exit status.
int floor_child(int argc, char** argv);

}  // namespace tarsel::bench
