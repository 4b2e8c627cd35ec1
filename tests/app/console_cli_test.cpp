// tarsel-console as a process: its command line, its working folder, what it
// prints to a terminal.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "engine/store/line_list.h"
#include "engine/text/cp1251.h"
#include "engine/version.h"
#include "process_support.h"

namespace {
namespace fs = std::filesystem;

using tarsel::test::bytes_of;
using tarsel::test::tree;
using tarsel::test::write_file;
using Result = tarsel::test::ConsoleResult;

// The data files are written in Windows-1251, so text written from UTF-8 literals is converted
// first.
std::string cp(std::string_view utf8)
{
    return tarsel::utf8_to_cp1251(utf8);
}

// Runs tarsel-console in `dir` with a clean environment (HOME = `home`);
// see ConsoleRun.
Result run(const fs::path& dir, const fs::path& home, std::vector<std::string> args, std::string_view input,
           bool terminal = false, bool terminal_input = false)
{
    // Forwards to run_console; `terminal` and `terminal_input` are passed on as they stand.
    return tarsel::test::run_console({.dir = dir,
                                      .home = home,
                                      .args = std::move(args),
                                      .input = std::string(input),
                                      .terminal = terminal,
                                      .terminal_input = terminal_input});
}

class ConsoleCli : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp fills in the XXXXXX in place, so it needs the string's writable buffer; it
        // returns null when no folder can be made.
        std::string pattern = (fs::temp_directory_path() / "tarsel-cli-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        home_ = root_ / "home";
        work_ = root_ / "work";
        fs::create_directories(home_);
        // Writes a file of one Windows-1251 line ending in CRLF into work_/Base.
        const auto plain = [&](const char* name, std::string_view utf8_line) {
            write_file(work_ / "Base" / name, cp(utf8_line) + "\r\n");
        };
        plain("Povtor.Dat", "Ты повторяешься.");
        plain("X.Dat", "Не груби.");
        plain("BigString.Dat", "Как дела?");
        plain("Pause.Dat", "Ау!");
        plain("W1.Dat", "Как дела?");
        plain("Words.Dat", "H");
        write_file(work_ / "Base" / "Log.Tarsel", "");
        // The only statement the bot can answer with: an escape sequence that
        // would retitle a terminal window, a bell and a C1 control.
        write_file(work_ / "Base" / "W2.Dat", "\x1b]0;owned\x07" + cp("Ага") + "\x98.\tok\r\n");
    }
    void TearDown() override
    {
        // The error_code overload keeps a failed removal from throwing out of TearDown.
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    fs::path root_, home_, work_;
};

// Help, version and usage errors must end the run before anything is read or written. This is
// checked against snapshots of the working folder and of HOME.
TEST_F(ConsoleCli, HelpVersionAndBadOptionsReadNothingAndWriteNothing)
{
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string out_start;
        std::string err_start;
    };
    // clang-format off
    const Case cases[] = {
        {{"--help"}, 0, "Usage: tarsel-console [OPTION]...\n", ""},
        {{"-h", "--no-log"}, 0, "Usage: tarsel-console", ""},
        {{"--version"}, 0, "tarsel-console " TARSEL_VERSION "\n", ""},
        {{"--bogus"}, 2, "", "tarsel-console: unknown option '--bogus'\nTry 'tarsel-console --help'"},
        {{"train", "--bogus"}, 2, "", "tarsel-console: unknown option '--bogus'\nTry 'tarsel-console train --help'"},
        {{"--workdir"}, 2, "", "tarsel-console: option '--workdir' requires an argument\n"},
        {{"привет"}, 2, "", "tarsel-console: unknown command 'привет'\n"},
    };
    // clang-format on
    const auto before = tree(work_);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front());
        // Started where no working folder exists: nothing may be created either.
        const Result r = run(root_, home_, c.args, "привет\nпока\n");
        EXPECT_EQ(r.code, c.code);
        EXPECT_TRUE(r.out.starts_with(c.out_start)) << r.out;
        EXPECT_TRUE(r.err.starts_with(c.err_start)) << r.err;
        // When no error text is expected, standard error must be entirely empty.
        if (c.err_start.empty()) {
            EXPECT_EQ(r.err, "");
        }
    }
    EXPECT_EQ(tree(work_), before);
    // HOME stays empty, so no per-user folder was seeded.
    EXPECT_EQ(tree(home_), (std::map<std::string, std::string>{}));
}

// Started in a folder without Base, the program seeds ~/.local/share/tarsel/work: the sound files
// and ReadMe come with it, and Words.Dat is changed by learning.
TEST_F(ConsoleCli, FirstRunSeedsThePerUserFolderAndTheNextKeepsIt)
{
    const fs::path start = root_ / "elsewhere";
    fs::create_directories(start);
    // The first turn of a run has no earlier reply to learn under; the second learns.
    const Result first = run(start, home_, {}, "фиолетовый жираф\nзелёный слон\n");
    ASSERT_EQ(first.code, 0) << first.err;
    const fs::path folder = home_ / ".local/share/tarsel/work";
    const std::string learned = bytes_of(folder / "Base" / "Words.Dat");
    EXPECT_TRUE(learned != bytes_of(fs::path(TARSEL_SOURCE_DIR) / "data/Base/Words.Dat"))
        << "nothing learned";
    EXPECT_TRUE(fs::is_regular_file(folder / "Sound" / "Close.wav"));
    EXPECT_TRUE(fs::is_regular_file(folder / "ReadMe.Txt"));

    // An empty conversation with --no-log must leave the learned words byte for byte as they were.
    const Result second = run(start, home_, {"--no-log"}, "");
    ASSERT_EQ(second.code, 0) << second.err;
    EXPECT_EQ(bytes_of(folder / "Base" / "Words.Dat"), learned);

    const Result log = run(start, home_, {"--print-log"}, "");
    EXPECT_EQ(log.code, 0) << log.err;
    // The log shows each user line capitalised and ending in a full stop.
    EXPECT_NE(log.out.find("\nUSER:     Фиолетовый жираф.\nCPU:     "), std::string::npos) << log.out;
    EXPECT_NE(log.out.find("\nUSER:     Зелёный слон.\nCPU:     "), std::string::npos) << log.out;
    // A second "//Загружено" would mean a second log block, so only the first run wrote one.
    EXPECT_EQ(log.out.find("//Загружено", log.out.find("//Загружено") + 1), std::string::npos)
        << "the run with --no-log wrote a log block";
}

TEST_F(ConsoleCli, WorkdirOptionAndFailures)
{
    // With --no-log the empty log file stays empty.
    Result r = run(root_, home_, {"--workdir", work_.string(), "--no-log"}, "привет\n");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(bytes_of(work_ / "Base" / "Log.Tarsel"), "");

    write_file(root_ / "file", "");
    // A plain file stands where a parent folder is needed. The run exits with 1 and names the
    // first folder it cannot create.
    r = run(root_, home_, {"-w", (root_ / "file/work").string()}, "привет\n");
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.starts_with("tarsel-console: Cannot create the folder " + (root_ / "file").string()))
        << r.err;

    fs::remove(work_ / "Base" / "Log.Tarsel");
    r = run(work_, home_, {"--print-log"}, "");
    EXPECT_EQ(r.code, 1);
    // The message names the log by its Windows-style relative path.
    EXPECT_EQ(r.err, "tarsel-console: Cannot open file Base\\Log.Tarsel.\n");
}

TEST_F(ConsoleCli, ControlCharactersAreShownOnATerminalOnly)
{
    // The reply as stored, in UTF-8: an escape sequence, a bell, the C1 control and a tab.
    const std::string stored = "\x1b]0;owned\x07"
                               "Ага\xc2\x98.\tok";
    // On a terminal, the controls are shown in caret notation (^[, ^G, M-^X) while the tab is
    // kept; through a pipe or with --raw the bytes pass unchanged.
    const std::string shown = "^[]0;owned^GАгаM-^X.\tok";
    struct Case {
        const char* what;
        bool terminal;
        std::vector<std::string> args;
        std::string reply;
    };
    // clang-format off
    const Case cases[] = {
        {"pipe", false, {}, stored},
        {"terminal", true, {}, shown},
        {"terminal, --raw", true, {"--raw"}, stored},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The log is recreated empty so that each case starts from the same file.
        fs::remove(work_ / "Base" / "Log.Tarsel");
        write_file(work_ / "Base" / "Log.Tarsel", "");
        const Result r = run(work_, home_, c.args, "привет\n", c.terminal);
        EXPECT_EQ(r.code, 0);
        // Without terminal input there is no greeting or prompt, only the reply and a newline.
        EXPECT_EQ(r.out, c.reply + "\n");

        // The log stores the reply as it was; --print-log shows it the same way.
        auto args = c.args;
        args.push_back("--print-log");
        const Result log = run(work_, home_, args, "", c.terminal);
        EXPECT_NE(log.out.find("\nCPU:     " + c.reply + "\n"), std::string::npos) << log.out;
    }
}

TEST_F(ConsoleCli, GreetingAndPromptOnATerminalUnlessQuiet)
{
    // With input from a terminal, a greeting naming the version and the working folder is printed,
    // then the "> " prompt.
    const Result talk = run(work_, home_, {"--raw"}, "привет\n", true, true);
    EXPECT_EQ(talk.code, 0);
    // The terminal echoes what is typed, whenever it is typed.
    EXPECT_NE(talk.out.find("Tarsel " TARSEL_VERSION " in " + work_.string() + "\n"), std::string::npos)
        << talk.out;
    EXPECT_NE(talk.out.find("> "), std::string::npos);

    const Result quiet = run(work_, home_, {"-q", "--raw"}, "привет\n", true, true);
    EXPECT_EQ(quiet.code, 0);
    EXPECT_EQ(quiet.out.find("Tarsel"), std::string::npos) << quiet.out;
    EXPECT_EQ(quiet.out.find("> "), std::string::npos) << quiet.out;
    // With -q the echoed input line is followed directly by the reply.
    EXPECT_NE(quiet.out.find("привет\n\x1b]0;owned"), std::string::npos) << quiet.out;
}

}  // namespace
