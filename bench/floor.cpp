/*
 * Replays a benchmark's reads and synced saves in a separate process as the floor to compare
 * against. floor_command flattens a FloorPlan into an argument list and floor_child parses that
 * list back, carrying out each read or save in argument order through one buffer of kPiece bytes.
 * stream and synced_save only ever use the first kPiece bytes of that buffer, so file contents are
 * never kept: reads overwrite the buffer and saves write its bytes over and over.
 */
#include "bench/floor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "bench/common.h"
#include "engine/text/big_memory.h"

namespace tarsel::bench {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kPiece = kFloorPiece;

}  // namespace

std::uint64_t stream(const fs::path& p, char* buffer)
{
    const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        die("floor: cannot open " + p.string());
    std::uint64_t total = 0;
    for (;;) {
        // Each read overwrites the start of the buffer; only the byte count survives. The loop
        // stops only at end of file, when read returns 0.
        const ssize_t n = ::read(fd, buffer, kPiece);
        if (n < 0)
            die("floor: read failed");
        if (n == 0)
            break;
        total += static_cast<std::uint64_t>(n);
    }
    ::close(fd);
    return total;
}

void synced_save(const fs::path& dir, const std::string& name, std::uint64_t bytes, const char* buffer)
{
    const fs::path temp = dir / (".floor-" + name + ".tmp");
    // With O_EXCL, a temporary file left behind by an earlier run makes the open fail, which ends
    // the program instead of reusing that file.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        die("floor: cannot create " + temp.string());
    std::uint64_t left = bytes;
    while (left > 0) {
        // A save larger than the buffer repeats its bytes. For example, 2.5 MiB is two full 1 MiB
        // writes and then 524288 bytes. After a short write, the next write starts again from the
        // buffer's start.
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, kPiece));
        const ssize_t w = ::write(fd, buffer, n);
        if (w <= 0)
            die("floor: write failed");
        left -= static_cast<std::uint64_t>(w);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0)
        die("floor: fsync failed");
    // The rename replaces the target in one step. The fsync of the folder that follows makes the
    // rename itself durable.
    if (::rename(temp.c_str(), (dir / ("floor-" + name)).c_str()) != 0)
        die("floor: rename failed");
    const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0 || ::fsync(dfd) != 0)
        die("floor: folder fsync failed");
    ::close(dfd);
}

std::vector<std::string> floor_command(const std::string& self, const FloorPlan& plan)
{
    // All reads are listed before all saves, and floor_child carries them out in that order. The
    // save folder must stay at argv[2].
    std::vector<std::string> argv{self, "floor", plan.save_dir.string()};
    for (const auto& r : plan.reads) {
        argv.push_back("read");
        argv.push_back(r.string());
    }
    for (const auto& s : plan.saves) {
        argv.push_back("save");
        argv.push_back(s.name);
        // The size is written in decimal because floor_child reads it back with strtoull in base
        // 10.
        argv.push_back(std::to_string(s.bytes));
    }
    return argv;
}

int floor_child(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    const fs::path dir = argv[2];
    // One buffer for everything, as the program has; on huge pages like
    // the program's, so that its first touch costs what it costs there.
    TextBuffer buffer(kPiece);
    buffer.resize(kPiece);
    // Filling the buffer gives saves defined bytes and touches every page before the first step.
    std::memset(buffer.data(), 'x', kPiece);
    // A read uses two arguments and a save uses three. An unknown word, or one missing its
    // operands, returns 2, but the steps already done stay done.
    for (int i = 3; i < argc;) {
        const std::string_view what = argv[i];
        if (what == "read" && i + 1 < argc) {
            stream(argv[i + 1], buffer.data());
            i += 2;
        } else if (what == "save" && i + 2 < argc) {
            synced_save(dir, argv[i + 1], std::strtoull(argv[i + 2], nullptr, 10), buffer.data());
            i += 3;
        } else {
            return 2;
        }
    }
    return 0;
}

}  // namespace tarsel::bench
