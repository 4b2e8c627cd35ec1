// tarsel-fuzz-replay: runs stored inputs through the checks of a fuzz target
// in an ordinary build (no sanitizers, no coverage), to time them or to look
// at one under a profiler or a debugger:
//
//   tarsel-fuzz-replay TARGET [--runs N] FILE...
//
// TARGET is one of rtf_reader, rtf_round_trip, plain_lines, keyword_scan,
// layout_converter, say_turn (Base/ in memory), say_turn_on_disk (Base/ in the current
// directory), import, transcript and terminal_text. Prints, per file, its size and the time of one run (the mean
// of N runs, default 20). Exit status 0 when every check held, 1 when one
// broke, 2 on a usage error.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "fuzz/console_checks.h"
#include "fuzz/fuzz_checks.h"

namespace {

using Check = void (*)(std::string_view);

Check check_named(std::string_view name)
{
    using namespace tarsel::fuzz;
    if (name == "rtf_reader")
        return check_rtf_reading;
    if (name == "rtf_round_trip")
        return check_rtf_round_trip;
    if (name == "plain_lines")
        return check_plain_lines;
    if (name == "keyword_scan")
        return check_keyword_scan;
    if (name == "layout_converter")
        return check_layout_converter;
    if (name == "say_turn")
        return check_say_turns;
    if (name == "say_turn_on_disk")
        return check_say_turns_on_disk;
    if (name == "import")
        return check_import;
    if (name == "transcript")
        return check_transcript;
    if (name == "terminal_text")
        return check_terminal_text;
    return nullptr;
}

}  // namespace

int main(int argc, char** argv)
{
    Check check = argc > 1 ? check_named(argv[1]) : nullptr;
    int first = 2;
    long runs = 20;
    if (argc > 3 && std::string_view(argv[2]) == "--runs") {
        runs = std::strtol(argv[3], nullptr, 10);
        first = 4;
    }
    if (!check || runs <= 0 || first >= argc) {
        std::fprintf(stderr, "usage: tarsel-fuzz-replay TARGET [--runs N] FILE...\n");
        return 2;
    }
    int status = 0;
    for (int a = first; a < argc; ++a) {
        std::ifstream in(argv[a], std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "cannot read %s\n", argv[a]);
            return 2;
        }
        const std::string data{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        try {
            const auto start = std::chrono::steady_clock::now();
            for (long i = 0; i < runs; ++i)
                check(data);
            const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
            std::printf("%s: %zu bytes, %.3f ms per run\n", argv[a], data.size(), took.count() / runs);
        } catch (const std::exception& e) {
            std::printf("%s: %s\n", argv[a], e.what());
            status = 1;
        }
    }
    return status;
}
