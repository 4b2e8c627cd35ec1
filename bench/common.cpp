/*
 * Helpers the benchmark drivers share: steady-clock timing and medians, a fatal exit with status
 * 2, a fork/exec runner that times a child and reads its peak resident size, an inotify counter of
 * renames into one folder, a pre-touch of fresh memory, and a reader of numeric fields in /proc
 * files. A SaveCounter counts only from its construction on, so it is made before the child whose
 * saves it counts is started, and collect is called after that child has exited.
 */
#include "bench/common.h"

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace tarsel::bench {

namespace fs = std::filesystem;

double ms_since(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Sorts its own copy; an even count averages the two middle values, e.g. {4, 1, 3, 2} gives 2.5,
// and an empty set gives 0.
double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void die(const std::string& what)
{
    std::fprintf(stderr, "tarsel-bench: %s\n", what.c_str());
    std::exit(2);
}

ChildResult run_child(const ChildSpec& spec)
{
    // Everything the child needs is made before the clock starts.
    std::vector<char*> args;
    for (const auto& a : spec.argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // Opened before fork with close-on-exec; the copies dup2 places on 0, 1 and 2 do not carry
    // that flag, so only the standard streams reach the program.
    const int in =
        ::open(spec.stdin_file.empty() ? "/dev/null" : spec.stdin_file.c_str(), O_RDONLY | O_CLOEXEC);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    int out[2];
    if (in < 0 || null < 0 || ::pipe2(out, O_CLOEXEC) != 0)
        die("cannot prepare the child's standard streams");

    // The clock starts just before fork, so every figure includes fork and exec.
    const auto t0 = Clock::now();
    const pid_t pid = ::fork();
    if (pid < 0)
        die("fork failed");
    if (pid == 0) {
        ::dup2(in, 0);
        ::dup2(out[1], 1);
        if (spec.quiet)
            ::dup2(null, 2);
        // Status 127 marks a child that could not enter its folder or start the program.
        if (::chdir(spec.cwd.c_str()) != 0)
            _exit(127);
        // putenv keeps pointers into the spec's strings, which live on in the child until execv
        // replaces it.
        for (const auto& e : spec.env)
            ::putenv(const_cast<char*>(e.c_str()));
        ::execv(args[0], args.data());
        _exit(127);
    }
    ::close(out[1]);
    ::close(in);
    ::close(null);

    ChildResult r;
    // The output is read to its end whether or not its first line stops the
    // clock, so that the child never blocks on a full pipe.
    bool got_line = false;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(out[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        // Bytes before the first newline collect in first_line; the newline itself is not kept.
        for (ssize_t i = 0; i < n && !got_line; ++i) {
            if (buf[i] == '\n') {
                got_line = true;
                if (spec.until_first_line)
                    r.ms = ms_since(t0);
            } else {
                r.first_line += buf[i];
            }
        }
    }
    ::close(out[0]);
    int status = 0;
    rusage usage{};
    // Reaps the child and fills its resource usage, retrying when a signal interrupts the wait.
    while (::wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {}
    // Without a newline before the exit, an until_first_line run is timed to the exit like any
    // other.
    if (!spec.until_first_line || !got_line)
        r.ms = ms_since(t0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // ru_maxrss is in kilobytes on Linux.
    r.peak_rss_kb = usage.ru_maxrss;
    return r;
}

SaveCounter::SaveCounter(const fs::path& dir)
{
    fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    // The source side of each rename is watched too: it stands between two
    // renames onto the same name, which inotify would otherwise merge into
    // one event when they come in a row.
    if (fd_ < 0 || ::inotify_add_watch(fd_, dir.c_str(), IN_MOVED_FROM | IN_MOVED_TO) < 0)
        die("cannot watch " + dir.string());
}

SaveCounter::~SaveCounter()
{
    ::close(fd_);
}

// Reads until the non-blocking descriptor has nothing left; each record is a header plus `len`
// name bytes, so the next one starts sizeof(inotify_event) + len further on. Only rename targets
// that carry a name are counted, keyed by file name.
std::map<std::string, int> SaveCounter::collect()
{
    std::map<std::string, int> saves;
    alignas(inotify_event) char buf[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd_, buf, sizeof buf);
        if (n <= 0)
            break;
        for (ssize_t at = 0; at < n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
            if ((e->mask & IN_MOVED_TO) && e->len > 0)
                ++saves[e->name];
            at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
        }
    }
    return saves;
}

// Writes every byte so that each page is faulted in, asks for huge pages so that fewer faults are
// needed, then unmaps; a size of 0 or a failed mapping does nothing.
void ready_memory(std::size_t bytes)
{
    if (bytes == 0)
        return;
    void* const p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        return;
    ::madvise(p, bytes, MADV_HUGEPAGE);
    std::memset(p, 1, bytes);
    ::munmap(p, bytes);
}

long long proc_value(const char* file, const char* field)
{
    std::ifstream in(file);
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(in, line)) {
        if (line.starts_with(key))
            return std::strtoll(line.c_str() + key.size(), nullptr, 10);
    }
    return -1;
}

}  // namespace tarsel::bench
