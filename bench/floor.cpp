#include "bench/floor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/common.h"

namespace tarsel::bench {

namespace fs = std::filesystem;

namespace {

std::unique_ptr<char[]> read_plain(const fs::path& p, std::size_t& size)
{
    const int fd = ::open(p.c_str(), O_RDONLY);
    if (fd < 0)
        die("cannot open " + p.string());
    struct stat st {};
    ::fstat(fd, &st);
    size = static_cast<std::size_t>(st.st_size);
    std::unique_ptr<char[]> buf(new char[size + 1]);
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, buf.get() + got, size - got);
        if (n <= 0)
            die("read failed");
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return buf;
}

void write_plain(const fs::path& p, const char* data, std::size_t size, bool sync)
{
    const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        die("cannot create " + p.string());
    std::size_t put = 0;
    while (put < size) {
        const ssize_t n = ::write(fd, data + put, size - put);
        if (n <= 0)
            die("write failed");
        put += static_cast<std::size_t>(n);
    }
    if (sync && ::fsync(fd) != 0)
        die("fsync failed");
    ::close(fd);
}

} // namespace

Floor measure_floor(const fs::path& words, int reps)
{
    std::vector<double> reads, plain, synced;
    const fs::path dir = words.parent_path();
    for (int i = 0; i < reps; ++i) {
        for (const bool sync : {false, true}) {
            const fs::path a = dir / ("floor-a-" + std::to_string(i));
            const fs::path b = dir / ("floor-b-" + std::to_string(i));
            const auto t0 = Clock::now();
            std::size_t size = 0;
            auto buf = read_plain(words, size);
            const double r = ms_since(t0);
            write_plain(a, buf.get(), size, sync);
            write_plain(b, buf.get(), size, sync);
            const double total = ms_since(t0);
            buf.reset();
            fs::remove(a);
            fs::remove(b);
            reads.push_back(r);
            (sync ? synced : plain).push_back(total);
        }
    }
    return {median(reads), median(plain), median(synced)};
}

} // namespace tarsel::bench
