#pragma once
// What the tests of the programs as processes share: files and folders as
// bytes, a scratch folder, and tarsel-console run in a clean environment.
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tarsel::test {

std::string bytes_of(const std::filesystem::path& p);
// Replaces the file with `bytes`, creating its folders.
void write_file(const std::filesystem::path& p, std::string_view bytes);
// Every file and folder under `root` by relative path, with a file's bytes
// ("<dir>" for a folder); empty when `root` does not exist.
std::map<std::string, std::string> tree(const std::filesystem::path& root);

// A fresh folder under the temporary folder, named after `prefix`.
std::filesystem::path make_scratch_folder(std::string_view prefix);

struct ConsoleResult {
    int code = -1;
    // A terminal's output has its CR LF turned back into LF; with `terminal`
    // standard error is in here too.
    std::string out;
    std::string err;
};

struct ConsoleRun {
    std::filesystem::path dir;   // where it starts; .in, .out and .err go here
    std::filesystem::path home;  // HOME; the only variables besides LC_ALL=C, PATH and ASAN_OPTIONS
    std::vector<std::string> args;
    std::string input;            // standard input
    bool terminal = false;        // standard output and error on a pseudo-terminal
    bool terminal_input = false;  // standard input on it too: `input` is typed, then Ctrl+D
    // Without `terminal`: where standard output goes instead of .out (/dev/full).
    std::filesystem::path output = {};
};

// Runs tarsel-console and waits for it to end.
ConsoleResult run_console(ConsoleRun run);

}  // namespace tarsel::test
