/*
 * Reads and writes files as raw bytes, snapshots a folder tree for before-and-after comparisons,
 * makes scratch folders, and runs tarsel-console as a child process. run_console first writes the
 * input to .in in the start folder, then forks. The child changes into that folder, points its
 * standard streams at .in, .out and .err (or at a pseudo-terminal from forkpty), and execs the
 * binary with a fixed environment. The parent waits for it, then reads back the files or what the
 * terminal showed, and reports the exit status, or -1 when the child did not exit normally.
 */
#include "process_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace tarsel::test {

namespace fs = std::filesystem;

std::string bytes_of(const fs::path& p)
{
    // A file that cannot be opened gives an empty string, because the stream then copies no bytes.
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const fs::path& p, std::string_view bytes)
{
    fs::create_directories(p.parent_path());
    // The temporary stream is closed at the end of this statement, so the bytes are on disk before
    // the function returns.
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

std::map<std::string, std::string> tree(const fs::path& root)
{
    std::map<std::string, std::string> out;
    // The check keeps recursive_directory_iterator from throwing on a missing root, so a folder
    // never created compares as an empty map.
    if (fs::exists(root))
        for (const auto& e : fs::recursive_directory_iterator(root))
            out[fs::relative(e.path(), root).string()] = e.is_directory() ? "<dir>" : bytes_of(e.path());
    return out;
}

fs::path make_scratch_folder(std::string_view prefix)
{
    std::string pattern = (fs::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    // mkdtemp rewrites the XXXXXX in place, so pattern holds the real name only after it succeeds.
    if (::mkdtemp(pattern.data()) == nullptr)
        throw fs::filesystem_error("cannot make a scratch folder", pattern,
                                   std::error_code(errno, std::generic_category()));
    return pattern;
}

ConsoleResult run_console(ConsoleRun run)
{
    // .in is written even when input goes to the terminal, and before the fork, so the child can
    // always open it.
    write_file(run.dir / ".in", run.input);
    // LC_ALL=C and the short PATH keep the caller's locale and tools from changing what the
    // program prints.
    std::vector<std::string> env = {"HOME=" + run.home.string(), "LC_ALL=C", "PATH=/usr/bin:/bin"};
    if (const char* asan = std::getenv("ASAN_OPTIONS"))
        env.push_back(std::string("ASAN_OPTIONS=") + asan);
    run.args.insert(run.args.begin(), TARSEL_CONSOLE_BINARY);

    // Runs only in the forked child. The argv and envp pointers point into run.args and env, which
    // stay alive until execve replaces the process.
    const auto exec_child = [&] {
        std::vector<char*> argv, envp;
        for (auto& a : run.args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        for (auto& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        // The relative names .in, .out and .err below resolve in run.dir only after this chdir.
        // Exit 126 and 127 tell a failed chdir apart from a failed execve.
        if (::chdir(run.dir.c_str()) != 0)
            ::_exit(126);
        if (!run.terminal_input)
            ::dup2(::open(".in", O_RDONLY), 0);
        if (!run.terminal) {
            // An `output` of /dev/full makes every write to standard output fail while standard
            // error still goes to .err.
            const std::string output = run.output.empty() ? ".out" : run.output.string();
            ::dup2(::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
            ::dup2(::open(".err", O_WRONLY | O_CREAT | O_TRUNC, 0644), 2);
        }
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    };

    ConsoleResult r;
    int status = 0;
    // Without a terminal, output is read from files only after waitpid, once the child has
    // finished writing them.
    if (!run.terminal) {
        const pid_t pid = ::fork();
        if (pid == 0)
            exec_child();
        ::waitpid(pid, &status, 0);
        r.out = bytes_of(run.dir / ".out");
        r.err = bytes_of(run.dir / ".err");
    } else {
        int master = -1;
        const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
        if (pid == 0)
            exec_child();
        if (run.terminal_input) {
            // Typed after the prompt shows; Ctrl+D at the start of a line ends input.
            const std::string typed = run.input + "\x04";
            // The 0x04 byte is the terminal's end-of-file character; it ends input only at the
            // start of a line, which the final newline of `input` gives.
            EXPECT_EQ(::write(master, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
        }
        char buffer[4096];
        for (;;) {
            pollfd p{master, POLLIN, 0};
            // After 20 seconds with nothing to read, the loop gives up rather than hanging the
            // test.
            if (::poll(&p, 1, 20000) <= 0)
                break;
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n <= 0)
                break;  // EIO once the program has closed the terminal
            r.out.append(buffer, static_cast<std::size_t>(n));
        }
        ::close(master);
        ::waitpid(pid, &status, 0);
        // The terminal turns each LF the program writes into CR LF. Dropping the CR of each pair
        // restores LF, while a lone CR from the progress bar stays.
        for (std::size_t at; (at = r.out.find("\r\n")) != std::string::npos;)
            r.out.erase(at, 1);
    }
    // A child killed by a signal reports -1, which no exit status can equal.
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

}  // namespace tarsel::test
