/*
 * Measures a fresh process's first learning turn and its peak memory. run_child forks and execs
 * this program as "turn <folder> <hex reply>"; child_turn runs the turn there and prints its time
 * and VmHWM on one line, which the parent reads. empty_hwm takes the median peak of three children
 * on a knowledge base holding only its header. measure_fresh runs children on fresh copies of a
 * prepared folder and subtracts that empty peak.
 */
#include "bench/fresh_process.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string_view>

#include "bench/common.h"
#include "bench/data.h"
#include "bench/running_turns.h"
#include "engine/dialogue.h"
#include "engine/engine_context.h"
#include "engine/line_list.h"
#include "engine/random.h"

namespace tarsel::bench {

namespace fs = std::filesystem;

namespace {

// VmHWM is the peak resident set in kB, on a line such as "VmHWM:   12345 kB". strtol skips the
// spaces after the six-character prefix and stops at " kB". The function returns -1 if the line is
// absent.
long vm_hwm_kb()
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.starts_with("VmHWM:"))
            return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return -1;
}

// Each byte becomes two lowercase digits, high nibble first; byte 0xC0 gives "c0". This lets any
// reply bytes, spaces included, pass as one argv entry.
std::string to_hex(std::string_view s)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (const char c : s) {
        out += kHex[static_cast<unsigned char>(c) >> 4];
        out += kHex[static_cast<unsigned char>(c) & 15];
    }
    return out;
}

std::string from_hex(std::string_view s)
{
    std::string out;
    // A trailing odd digit is dropped.
    for (std::size_t i = 0; i + 1 < s.size(); i += 2)
        out += static_cast<char>(std::stoi(std::string(s.substr(i, 2)), nullptr, 16));
    return out;
}

std::string self_exe()
{
    return fs::read_symlink("/proc/self/exe").string();
}

} // namespace

int child_turn(const fs::path& work, const std::string& last_reply_hex)
{
    EngineContext context(work);
    // The random source and the generator seed are fixed, so every child performs the same turn.
    Random random([] { return 4242u; });
    Dialogue dialogue(context, random);
    Gen g(99);
    const double ms = learning_turn(dialogue, g, from_hex(last_reply_hex), 0);
    // This must be the first line printed, because run_child reads only up to the first newline.
    std::printf("%.3f %ld\n", ms, vm_hwm_kb());
    return 0;
}

// Runs `argv` in `cwd`, with extra environment, and returns the first line
// of its output and the wall time until that line arrived.
std::pair<std::string, double> run_child(const std::vector<std::string>& argv, const fs::path& cwd,
                                         const std::vector<std::string>& env)
{
    int fds[2];
    if (::pipe(fds) != 0)
        die("pipe");
    // The clock starts before fork, so the time includes process start-up and exec.
    const auto t0 = Clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(fds[1], 1);
        // The toolkit's complaints about a missing sound server are no figure.
        const int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0)
            ::dup2(null, 2);
        ::close(fds[0]);
        ::close(fds[1]);
        if (::chdir(cwd.c_str()) != 0)
            _exit(127);
        for (const auto& e : env)
            ::putenv(const_cast<char*>(e.c_str()));
        std::vector<char*> args;
        for (const auto& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        // If exec fails, the child exits with 127 and prints nothing, so the parent stops with
        // "gave no result".
        _exit(127);
    }
    ::close(fds[1]);
    std::string out;
    char c;
    // Reading one byte at a time stops exactly at the first newline, so the time is taken when the
    // line arrives, not when the child exits.
    while (::read(fds[0], &c, 1) == 1 && c != '\n')
        out += c;
    const double ms = ms_since(t0);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (out.empty())
        die("child " + argv[0] + " gave no result");
    return {out, ms};
}

double empty_hwm(const fs::path& data)
{
    const fs::path dir = data / "work" / "empty";
    fs::remove_all(dir);
    fs::create_directories(dir / "Base");
    {
        EngineContext context(dir);
        Gen g(5);
        // The knowledge base holds only its header line, so this peak is what a turn needs
        // whatever the knowledge base's size.
        write_pools(context, g);
        LineList kb;
        kb.add(kb_header());
        kb.save_rich(context, files::kWords);
    }
    std::vector<double> hwm;
    for (int i = 0; i < 3; ++i) {
        const auto [out, wall] = run_child({self_exe(), "turn", dir.string(), to_hex("X")}, dir);
        double ms = 0;
        long kbytes = 0;
        std::sscanf(out.c_str(), "%lf %ld", &ms, &kbytes);
        hwm.push_back(static_cast<double>(kbytes));
    }
    fs::remove_all(dir);
    return median(hwm);
}

FreshFigures measure_fresh(const fs::path& data, const fs::path& pristine, std::size_t entries,
                           const std::string& last_reply, double empty_hwm_kb)
{
    std::vector<double> first;
    std::vector<double> hwm;
    // Two runs for a million entries or more, otherwise three.
    for (int i = 0; i < (entries >= 1000000 ? 2 : 3); ++i) {
        const fs::path child = data / "work" / "child";
        // Each run gets a new copy because the turn changes the folder it works in.
        copy_tree(pristine, child);
        const auto [out, wall] = run_child({self_exe(), "turn", child.string(), to_hex(last_reply)}, child);
        double ms = 0;
        long kb = 0;
        if (std::sscanf(out.c_str(), "%lf %ld", &ms, &kb) != 2)
            die("bad child output: " + out);
        first.push_back(ms);
        hwm.push_back(static_cast<double>(kb));
        fs::remove_all(child);
    }
    // kB times 1024 over 1e6 gives decimal MB. For example, a median of 250000 kB with an empty
    // peak of 50000 kB gives 200000 × 1024 / 1e6 = 204.8 MB.
    return {median(first), (median(hwm) - empty_hwm_kb) * 1024 / 1e6};
}

} // namespace tarsel::bench
