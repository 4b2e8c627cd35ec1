// What tarsel-console prints when its input is hostile or its output fails:
// messages that quote untrusted text cannot drive the terminal or flood it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "process_support.h"

namespace {
namespace fs = std::filesystem;

using tarsel::test::bytes_of;
using tarsel::test::tree;
using tarsel::test::write_file;
using Result = tarsel::test::ConsoleResult;

// SetUp fills work_ with default data through a first stats run, so every test starts from the
// same installation.
class ConsoleOutput : public ::testing::Test {
protected:
    void SetUp() override
    {
        root_ = tarsel::test::make_scratch_folder("tarsel-output");
        fs::create_directories(root_ / "home");
        work_ = root_ / "work";
        // ASSERT stops the test when the installation could not be made.
        const Result first = run({"stats"});
        ASSERT_EQ(first.code, 0) << first.err;
    }
    void TearDown() override
    {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    // Runs tarsel-console in root_ on the working folder work_.
    Result run(std::vector<std::string> args, bool terminal = false, std::string input = "",
               fs::path output = {})
    {
        // -w work_ is put in front of the arguments, so each case lists only its command and
        // options.
        args.insert(args.begin(), {"-w", work_.string()});
        // Standard input always comes from .in here, even when output is on a terminal.
        return tarsel::test::run_console({.dir = root_,
                                          .home = root_ / "home",
                                          .args = std::move(args),
                                          .input = std::move(input),
                                          .terminal = terminal,
                                          .terminal_input = false,
                                          .output = std::move(output)});
    }

    fs::path root_, work_;
};

TEST_F(ConsoleOutput, HostileInputInMessagesIsEscapedAndCut)
{
    const std::string title = "\x1b]0;keypwned\x07";  // retitles a terminal window
    const std::string clear = "\x1b[2J";              // clears the screen
    const std::string csi = "\x9b"
                            "2J";  // CSI as one byte
    // One million digits, far more than any message should quote.
    const std::string digits(1'000'000, '7');
    // The JSON escapes decode to the same control characters as `title`, so they reach the program
    // only through the parser.
    write_file(root_ / "key.json", "{\"\\u001b]0;keypwned\\u0007\": []}");
    write_file(root_ / "number.json", "[{\"phrase\": " + digits + "}]");
    write_file(root_ / "long-key.json", "{\"" + digits + "\": []}");
    write_file(root_ / "raw-bytes.json", "[{\"phrase\": \"" + csi + title + "\"}]");
    // The control characters are in the file's name, and its first byte is invalid UTF-8, so the
    // name is quoted with a line number.
    write_file(root_ / (title + ".txt"), "\xff" + clear + "\n");

    struct Case {
        const char* what;
        std::vector<std::string> args;
        const char* shown;  // what the message shows in place of the hostile text
    };
    // clang-format off
    const Case cases[] = {
        {"document key", {"import", "key.json"}, "^[]0;keypwned^G"},
        {"million-digit number", {"import", "number.json"}, "…"},
        {"million-character key", {"import", "long-key.json"}, "…"},
        {"raw bytes in a document", {"import", "--replace", "raw-bytes.json"}, "\\x9B"},
        {"missing document", {"import", clear + ".json"}, "^[[2J.json"},
        {"missing transcript", {"train", title + clear}, "^[]0;keypwned^G^[[2J"},
        {"transcript of bad lines", {"train", title + ".txt"}, "^[]0;keypwned^G.txt:1: "},
        {"export to a missing folder", {"export", "-o", clear + "/x.json"}, "^[[2J/x.json"},
        {"unknown option", {"--" + clear}, "--^[[2J"},
        {"unknown encoding", {"train", "--encoding", csi, "x"}, "'\\x9B2J'"},
        {"unknown command", {digits.substr(0, 100'000)}, "…"},  // an argument holds at most 128 KiB
    };
    // clang-format on
    const auto before = tree(work_);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // On a terminal, standard error is in r.out too, so every message is checked there.
        const Result r = run(c.args, true);  // standard output and error on a terminal
        EXPECT_NE(r.code, 0);
        // No raw ESC, BEL or 0x9B byte may reach the terminal.
        EXPECT_EQ(r.out.find_first_of("\x1b\x07\x9b"), std::string::npos) << r.out;
        // Nor may the two-byte UTF-8 form of the same control.
        EXPECT_EQ(r.out.find("\xc2\x9b"), std::string::npos) << r.out;  // U+009B
        EXPECT_NE(r.out.find(c.shown), std::string::npos) << r.out;
        // Every message stays under 2000 bytes, so the long inputs must be cut, and "…" marks
        // where.
        EXPECT_LT(r.out.size(), 2000u);
    }
    // None of the failing cases may change the working folder.
    EXPECT_EQ(tree(work_), before);

    // Standard error is escaped when it is no terminal too: it ends up in logs.
    const Result piped = run({"import", "key.json"});
    // The same key is shown in caret notation in a plain file too.
    EXPECT_EQ(piped.err, "tarsel-console: key.json: unknown key \"^[]0;keypwned^G\"; nothing was written\n");
}

TEST_F(ConsoleOutput, FailedWriteToStandardOutputFailsTheRun)
{
    write_file(root_ / "chats.txt", "привет\nкак дела?\n");
    write_file(root_ / "doc.json", "[{\"phrase\": \"Тест\", \"replies\": [\"Да.\"]}]");
    // --no-log with the exit status 0 is treated as a conversation whose text still lands in the
    // log, so --print-log has something to print.
    ASSERT_EQ(run({"--no-log"}, false, "привет\n").code, 0);  // something in the log to print
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string input;
    };
    // clang-format off
    const Case cases[] = {
        {"chat", {}, "привет\nкак дела?\n"},
        {"log", {"--print-log"}, ""},
        {"stats", {"stats"}, ""},
        {"train", {"train", "chats.txt"}, ""},
        {"import", {"import", "doc.json"}, ""},
        {"export", {"export"}, ""},
        {"export, TSV", {"export", "--format", "tsv"}, ""},
        {"help", {"train", "--help"}, ""},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Read before each run, so only the chat case's own change is detected.
        const std::string log_before = bytes_of(work_ / "Base/Log.Tarsel");
        // Every write to /dev/full fails with ENOSPC, whichever command is writing.
        const Result r = run(c.args, false, c.input, "/dev/full");
        EXPECT_EQ(r.code, 1);
        // The failed write is reported on standard error, which still goes to .err.
        EXPECT_EQ(r.err, "tarsel-console: cannot write standard output: No space left on device\n");
        // Empty arguments are the chat case.
        if (c.args.empty()) {
            // The conversation that nobody saw is logged as far as it went.
            EXPECT_NE(bytes_of(work_ / "Base/Log.Tarsel"), log_before);
        }
    }
}

TEST_F(ConsoleOutput, ExportShowsItsLinesOnATerminalAndWritesDevicesPlainly)
{
    // A phrase with ESC (JSON escapes it, TSV does not) and U+0098 (neither does).
    write_file(work_ / "Base/Words.Dat", "header\r\nKEY\x1b[2J\x98^answer;\r\nSECOND^two;\r\n");
    const std::string json = "[\n"
                             "  {\"phrase\":\"KEY\\u001b[2J\xc2\x98\",\"replies\":[\"answer\"]},\n"
                             "  {\"phrase\":\"SECOND\",\"replies\":[\"two\"]}\n"
                             "]\n";
    // On a terminal, U+0098 appears as "M-^X", while the JSON escape for ESC is already plain
    // text.
    const std::string json_shown = "[\n"
                                   "  {\"phrase\":\"KEY\\u001b[2JM-^X\",\"replies\":[\"answer\"]},\n"
                                   "  {\"phrase\":\"SECOND\",\"replies\":[\"two\"]}\n"
                                   "]\n";
    const std::string tsv = "phrase\treply\nKEY\x1b[2J\xc2\x98\tanswer\nSECOND\ttwo\n";
    // TSV leaves ESC raw, so on a terminal it becomes "^[" and U+0098 becomes "M-^X".
    const std::string tsv_shown = "phrase\treply\nKEY^[[2JM-^X\tanswer\nSECOND\ttwo\n";
    struct Case {
        const char* what;
        std::vector<std::string> args;
        bool terminal;
        std::string out;
    };
    // clang-format off
    const Case cases[] = {
        {"file", {"export"}, false, json},
        {"terminal", {"export"}, true, json_shown},
        {"terminal, TSV", {"export", "--format", "tsv"}, true, tsv_shown},
        {"terminal, --raw", {"--raw", "export", "--format", "tsv"}, true, tsv},
        {"file as /dev/stdout", {"export", "-o", "/dev/stdout"}, false, json},
        {"terminal as /dev/stdout", {"export", "-o", "/dev/stdout"}, true, json_shown},
        {"terminal as /dev/fd/1", {"export", "--format=tsv", "-o", "/dev/fd/1"}, true, tsv_shown},
        {"device", {"export", "-o", "/dev/null"}, false, ""},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Result r = run(c.args, c.terminal);
        // Each case succeeds, writes nothing on standard error, and matches byte for byte: --raw
        // shows the bytes unchanged, -o naming standard output behaves like no -o, and /dev/null
        // takes the output without error.
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, "");
    }

    const Result full = run({"export", "-o", "/dev/full"});
    EXPECT_EQ(full.code, 1);
    // Unlike a failure on standard output, the message names the file given with -o.
    EXPECT_EQ(full.err, "tarsel-console: cannot write /dev/full: No space left on device\n");
}

}  // namespace
