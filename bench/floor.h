#pragma once
// The floor that every whole-process figure is judged against, run as a
// process of its own in the same run and on the same data: it streams the
// files the operation reads through one reused buffer and makes the same
// synced saves as the operation, each the same size: write to a new file
// beside the target, fsync it, rename it over the target, fsync the folder.
// Its targets are copies of the files that the operation's saves replaced,
// so that its first save of a name replaces a file of the same size too.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tarsel::bench {

// The size of the floor's one reused buffer.
inline constexpr std::size_t kFloorPiece = std::size_t{1} << 20;

// Reads the file whole through `buffer` (kFloorPiece bytes); returns the
// bytes read. Ends the program when the file cannot be read.
std::uint64_t stream(const std::filesystem::path& p, char* buffer);

// One synced save of `bytes` bytes from `buffer` (kFloorPiece bytes): a
// new file beside the target "floor-<name>" in `dir`, fsync, rename over
// the target, fsync of the folder. Ends the program when a step fails.
void synced_save(const std::filesystem::path& dir, const std::string& name, std::uint64_t bytes,
                 const char* buffer);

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
