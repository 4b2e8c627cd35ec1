#pragma once
// Shared by the benchmark families: timing, medians, failing loudly,
// running a child process and counting the saves it makes.
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace tarsel::bench {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start);
double median(std::vector<double> v);

// Prints "tarsel-bench: <what>" and ends the program with status 2.
[[noreturn]] void die(const std::string& what);

// How a child process is run.
struct ChildSpec {
    std::vector<std::string> argv;  // argv[0] is the program's path
    std::filesystem::path cwd;
    std::vector<std::string> env;      // added to the environment
    std::filesystem::path stdin_file;  // empty: /dev/null
    bool until_first_line = false;     // time to the first line of output, not to the exit
    bool quiet = false;                // standard error to /dev/null
};

struct ChildResult {
    double ms = 0;           // from fork to the exit (or the first line)
    int status = -1;         // exit status; -1 when it did not exit normally
    long peak_rss_kb = 0;    // ru_maxrss
    std::string first_line;  // of standard output
};

ChildResult run_child(const ChildSpec& spec);

// Counts the saves made in a folder: every save of the program (and of the
// floor) ends with a rename of a temporary file onto the file's name, which
// inotify reports.
class SaveCounter {
public:
    explicit SaveCounter(const std::filesystem::path& dir);
    SaveCounter(const SaveCounter&) = delete;
    SaveCounter& operator=(const SaveCounter&) = delete;
    ~SaveCounter();
    // Saves per file name since the counter was made.
    std::map<std::string, int> collect();

private:
    int fd_ = -1;
};

// The number after "<field>:" in a file such as /proc/self/status or
// /proc/self/io; -1 when there is no such line.
long long proc_value(const char* file, const char* field);

// Touches `bytes` of fresh memory and gives it back. On the virtual machine
// these figures are taken on, memory that the system has not used for a
// moment goes back to the host, and the next use of each page costs a trap
// to the host (writing a file into the page cache runs at a tenth of its
// speed then). Called right before each measured process, so that the
// program and its floor alike start with memory at hand, as on a machine
// that is not virtual.
void ready_memory(std::size_t bytes);

}  // namespace tarsel::bench
