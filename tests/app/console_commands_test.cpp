// tarsel-console train, export, import and stats as processes: what they
// print, their exit status, and what they leave in the working folder.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "engine/text/cp1251.h"
#include "process_support.h"

namespace {
namespace fs = std::filesystem;

using tarsel::test::bytes_of;
using tarsel::test::tree;
using tarsel::test::write_file;
using Result = tarsel::test::ConsoleResult;

// Runs tarsel-console in `dir` with HOME = `dir`/home; see ConsoleRun.
Result run(const fs::path& dir, std::vector<std::string> args, std::string_view input = "",
           bool terminal = false)
{
    // The child sees HOME, LC_ALL, PATH and ASAN_OPTIONS only (see run_console), so each test's
    // home under `dir` is the only one the program can use.
    return tarsel::test::run_console({.dir = dir,
                                      .home = dir / "home",
                                      .args = std::move(args),
                                      .input = std::string(input),
                                      .terminal = terminal});
}

// Seven data files, compared byte for byte after a replacing import, even though that import
// reports writing only three of them.
const char* const kDataFiles[] = {"Words.Dat", "W1.Dat",        "W2.Dat",   "Povtor.Dat",
                                  "X.Dat",     "BigString.Dat", "Pause.Dat"};

// Conversations that learn into the knowledge base and both pools.
constexpr std::string_view kChats = "привет\n"
                                    "как дела?\n"
                                    "хорошо, а у тебя?\n"
                                    "тоже неплохо\n"
                                    "\n"
                                    "ты кто?\n"
                                    "я человек\n"
                                    "а; ты^кто\n"  // learned as a line that is no entry: "А; ТЫ^КТО.^"
                                    "\n"
                                    "как дела?\n"
                                    "отлично!\n";

// Each test gets its own temporary folder with an empty home inside. Installations are subfolders
// of it, named with -w, and the whole folder is removed afterwards.
class ConsoleCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "tarsel-commands-XXXXXX").string();
        // ASSERT ends SetUp at once when mkdtemp fails, so root_ is only set from a real folder.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        fs::create_directories(root_ / "home");
    }
    void TearDown() override
    {
        // The error_code overload keeps a failed removal from throwing out of TearDown.
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    // A working folder filled with the default data by the program's first run.
    fs::path installation(const char* name)
    {
        const fs::path dir = root_ / name;
        // Running stats on a folder that does not exist yet makes the program fill it with its
        // default data; only that side effect is wanted here.
        const Result r = run(root_, {"-w", dir.string(), "stats"});
        EXPECT_EQ(r.code, 0) << r.err;
        return dir;
    }

    // An installation whose knowledge base holds only its first line and
    // whose pools are empty.
    fs::path empty_installation(const char* name)
    {
        const fs::path dir = installation(name);
        const std::string words = bytes_of(dir / "Base/Words.Dat");
        // Keeps the bytes up to and including the first CR LF, which is the header line.
        write_file(dir / "Base/Words.Dat", words.substr(0, words.find("\r\n") + 2));
        // Emptying W1 and W2 leaves both pools empty, so a later import has to rebuild them.
        write_file(dir / "Base/W1.Dat", "");
        write_file(dir / "Base/W2.Dat", "");
        return dir;
    }

    fs::path root_;
};

TEST_F(ConsoleCommands, TrainLearnsAndSummarises)
{
    const fs::path work = installation("work");
    write_file(root_ / "chats.txt", kChats);
    // A relative file name resolves in root_, which is the child's working folder.
    const Result r = run(root_, {"-w", work.string(), "train", "chats.txt"});
    EXPECT_EQ(r.code, 0) << r.err;
    // With the default data: "Как дела?" and "Отлично!" are patterns already,
    // "Ты кто?" is none to file "Я человек." under, and three lines open a
    // conversation without being pool members.
    EXPECT_EQ(r.out,
              "Read 9 lines in 1 file: 6 pairs read, 3 pairs learned, 4 new patterns, 6 pool lines added.\n");
    EXPECT_EQ(r.err, "");
    // All three files the training changed are saved in RTF, whatever form they had before.
    for (const char* name : {"Words.Dat", "W1.Dat", "W2.Dat"})
        EXPECT_TRUE(bytes_of(work / "Base" / name).starts_with("{\\rtf")) << name;

    // The same from standard input, in Windows-1251: nothing new any more
    // but the pairs of phrases typed without final punctuation.
    const Result again = run(root_, {"-w", work.string(), "train", "--encoding", "cp1251", "-"},
                             tarsel::utf8_to_cp1251(kChats));
    EXPECT_EQ(again.code, 0) << again.err;
    // Only the counts of what was read are fixed; what this second run learns is left unchecked.
    EXPECT_TRUE(again.out.starts_with("Read 9 lines in 1 file: 6 pairs read, ")) << again.out;
}

TEST_F(ConsoleCommands, TrainReportsBadLinesAndWritesNothingWhenNothingCanBeRead)
{
    const fs::path work = installation("work");
    // A snapshot of every file's bytes. Each failing case below must leave it unchanged.
    const auto before = tree(work);
    write_file(root_ / "good.txt", "привет\nпока\n");
    write_file(root_ / "blank.txt", "\n \t\n");
    // 0xFF, 0xFE and 0x80 can never begin a UTF-8 sequence, so both lines fail at byte 1.
    write_file(root_ / "binary.txt", "\xff\xfe\n\x80\n");
    struct Case {
        std::vector<std::string> files;
        std::string err;
    };
    // clang-format off
    const Case cases[] = {
        {{"good.txt", "missing.txt"}, "tarsel-console: cannot read missing.txt: No such file or directory; nothing was learned\n"},
        {{"blank.txt"}, "tarsel-console: no phrase to learn in the given files; nothing was written\n"},
        {{"binary.txt"},
         "binary.txt:1: invalid UTF-8 at byte 1; the line is skipped and ends its conversation\n"
         "binary.txt:2: invalid UTF-8 at byte 1; the line is skipped and ends its conversation\n"
         "tarsel-console: no phrase to learn in the given files; nothing was written\n"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.files.back());
        std::vector<std::string> args = {"-w", work.string(), "train"};
        args.insert(args.end(), c.files.begin(), c.files.end());
        const Result r = run(root_, args);
        // A failure in the files exits with 1 and prints nothing on standard output; a usage error
        // exits with 2 (see UsageErrorsTouchNothing).
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
        // Even with good.txt readable, the missing second file leaves every file untouched, so all
        // the files are read before anything is learned or saved.
        EXPECT_EQ(tree(work), before);
    }

    // Some lines bad, the rest learned.
    write_file(root_ / "mixed.txt", "привет\nкак \xd0 дела\nну 日本\nпока\n");
    const Result r = run(root_, {"-w", work.string(), "train", "mixed.txt"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err,
              "mixed.txt:2: invalid UTF-8 at byte 8; the line is skipped and ends its conversation\n"
              "mixed.txt:3: 2 characters that Windows-1251 cannot hold, replaced by \"?\"\n");
    EXPECT_EQ(r.out,
              "Read 3 lines in 1 file: 1 pair read, 0 pairs learned, 1 new pattern, 1 pool line added; "
              "1 line skipped; 1 line with characters replaced.\n");
}

TEST_F(ConsoleCommands, UsageErrorsTouchNothing)
{
    write_file(root_ / "chats.txt", kChats);
    // This folder is never made. Every usage error must stop before the working folder is created.
    const fs::path work = root_ / "never";
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    // clang-format off
    const Case cases[] = {
        {{"train"}, "train needs at least one FILE"},
        {{"train", "--encoding", "koi8-r", "chats.txt"}, "unknown encoding 'koi8-r' (utf-8 or cp1251)"},
        {{"train", "--checkpoint", "0", "chats.txt"}, "--checkpoint needs a whole number above 0, not '0'"},
        {{"export", "--format", "xml"}, "unknown format 'xml' (json or tsv)"},
        {{"export", "--all", "--format", "tsv"}, "--all needs the json format"},
        {{"import"}, "import needs a FILE"},
        {{"import", "--merge", "--replace", "x.json"}, "--merge and --replace exclude each other"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.err);
        std::vector<std::string> args = {"-w", work.string()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const Result r = run(root_, args);
        EXPECT_EQ(r.code, 2);
        // The hint names c.args.front(), which in each case is the command word given after the
        // working folder.
        EXPECT_EQ(r.err,
                  "tarsel-console: " + c.err + "\nTry 'tarsel-console " + c.args.front() +
                      " --help' for more information.\n");
        EXPECT_FALSE(fs::exists(work));
    }
}

TEST_F(ConsoleCommands, ProgressBarOnATerminalOnly)
{
    const fs::path work = installation("work");
    write_file(root_ / "chats.txt", kChats);
    // Standard output and error both go to a pseudo-terminal here, and the CR LF in r.out is
    // turned back into LF.
    const Result terminal = run(root_, {"-w", work.string(), "train", "chats.txt"}, "", true);
    EXPECT_EQ(terminal.code, 0);
    // Drawn last before the final save.
    EXPECT_NE(terminal.out.find("\r[####################] 100% 9/9 lines, 3 pairs learned, "),
              std::string::npos)
        << terminal.out;
    // ESC [ K erases to the end of the line, so a shorter line drawn over a longer one leaves no
    // leftovers.
    EXPECT_NE(terminal.out.find(" lines/s, saving\x1b[K"), std::string::npos) << terminal.out;
    // Wiped before the summary.
    EXPECT_NE(terminal.out.find("\r\x1b[KRead 9 lines in 1 file: "), std::string::npos) << terminal.out;

    const Result file = run(root_, {"-w", work.string(), "train", "chats.txt"});
    EXPECT_EQ(file.code, 0);
    // With no terminal, standard error stays empty, so the bar is not sent there instead.
    EXPECT_EQ(file.err, "");
}

// Export, then import into an installation whose lists are empty: the same
// files, byte for byte. A merge of the same document then adds nothing.
TEST_F(ConsoleCommands, ExportImportRoundTrip)
{
    const fs::path source = installation("source");
    write_file(root_ / "chats.txt", kChats);
    // ASSERT, because every later comparison needs the trained source.
    ASSERT_EQ(run(root_, {"-w", source.string(), "train", "chats.txt"}).code, 0);
    // --all adds both pools to the knowledge base; only the json format can hold them.
    ASSERT_EQ(run(root_, {"-w", source.string(), "export", "--all", "-o", "all.json"}).code, 0);
    // Without --all, only the knowledge base is exported.
    ASSERT_EQ(run(root_, {"-w", source.string(), "export", "-o", "kb.json"}).code, 0);
    EXPECT_TRUE(bytes_of(root_ / "all.json")
                    .starts_with("{\n  \"header\": \"База знаний Тарселя\",\n  \"knowledge\": [\n"));

    const fs::path target = empty_installation("target");
    Result r = run(root_, {"-w", target.string(), "import", "--replace", "all.json"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "Replaced from all.json; wrote Base/W1.Dat, Base/W2.Dat, Base/Words.Dat.\n");
    // The files the import does not write must also match. They come from the same default data in
    // both installations.
    for (const char* name : kDataFiles) {
        SCOPED_TRACE(name);
        EXPECT_EQ(bytes_of(target / "Base" / name), bytes_of(source / "Base" / name));
    }

    // The knowledge base alone: its first line is the target's own.
    const fs::path kb_only = empty_installation("kb-only");
    r = run(root_, {"-w", kb_only.string(), "import", "--replace", "kb.json"});
    EXPECT_EQ(r.code, 0) << r.err;
    // Only Words.Dat is compared, because kb.json holds nothing for the pools.
    EXPECT_EQ(bytes_of(kb_only / "Base/Words.Dat"), bytes_of(source / "Base/Words.Dat"));

    const auto imported = tree(target);
    // With neither --merge nor --replace, import merges, as the "Merged" summary shows.
    r = run(root_, {"-w", target.string(), "import", "all.json"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out,
              "Merged all.json: 0 new patterns, 0 replies filed, 0 pool lines added; "
              "1 other line left out; no file changed.\n");
    // "no file changed" holds even for modification: every byte is the same as after the replacing
    // import.
    EXPECT_EQ(tree(target), imported);
}

TEST_F(ConsoleCommands, ImportOfABadDocumentWritesNothing)
{
    const fs::path work = installation("work");
    const auto before = tree(work);
    // The second reply is the number 7, which is valid JSON but not a string.
    write_file(root_ / "bad.json", "[{\"phrase\": \"ДА.\", \"replies\": [\"Нет.\", 7]}]");
    write_file(root_ / "broken.json", "[{\"phrase\": \n");
    Result r = run(root_, {"-w", work.string(), "import", "bad.json"});
    EXPECT_EQ(r.code, 1);
    // The message locates the fault by path in the document: the entry at index 0, then its second
    // reply.
    EXPECT_EQ(r.err, "tarsel-console: bad.json: [0].replies[1]: not a string; nothing was written\n");
    r = run(root_, {"-w", work.string(), "import", "--replace", "broken.json"});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.starts_with("tarsel-console: broken.json: parse error at line 2, column 1: ")) << r.err;
    EXPECT_EQ(tree(work), before);
}

TEST_F(ConsoleCommands, TrainFromTheConversationLog)
{
    // A conversation in the terminal front end writes the log ...
    const fs::path talked = installation("talked");
    // -q with three piped lines: the conversation runs without a terminal and is written to
    // Base/Log.Tarsel.
    ASSERT_EQ(run(root_, {"-w", talked.string(), "-q"}, "фиолетовый жираф\nзелёный слон\nкак дела?\n").code,
              0);
    const Result log = run(root_, {"-w", talked.string(), "--print-log"});
    ASSERT_EQ(log.code, 0);

    // ... and training from it learns what training from its USER and CPU
    // lines as plain text learns.
    std::string plain;
    std::istringstream lines(log.out);
    for (std::string line; std::getline(lines, line);) {
        // The prefixes are 10 and 9 characters long, which the substr calls drop.
        if (line.starts_with("USER:     "))
            plain += line.substr(10) + "\n";
        else if (line.starts_with("CPU:     "))
            plain += line.substr(9) + "\n";
    }
    // ASSERT, so an empty or changed log format cannot make the two installations compare equal
    // trivially.
    ASSERT_FALSE(plain.empty());
    write_file(root_ / "log.txt", plain);

    const fs::path from_log = installation("from-log");
    const fs::path from_text = installation("from-text");
    Result r = run(root_, {"-w", from_log.string(), "train", (talked / "Base/Log.Tarsel").string()});
    EXPECT_EQ(r.code, 0) << r.err;
    // Three typed lines and three replies make 6 lines, and each next line answers the one before
    // it, giving 5 pairs.
    EXPECT_TRUE(r.out.starts_with("Read 6 lines in 1 file: 5 pairs read, ")) << r.out;
    r = run(root_, {"-w", from_text.string(), "train", "log.txt"});
    EXPECT_EQ(r.code, 0) << r.err;
    for (const char* name : {"Words.Dat", "W1.Dat", "W2.Dat"})
        EXPECT_EQ(bytes_of(from_log / "Base" / name), bytes_of(from_text / "Base" / name)) << name;
}

TEST_F(ConsoleCommands, StatsAndTsv)
{
    const fs::path work = installation("work");
    // One pair, where the reply holds a ";".
    write_file(root_ / "chats.txt", "привет\nнормально; а ты?\n");
    ASSERT_EQ(run(root_, {"-w", work.string(), "train", "chats.txt"}).code, 0);

    const Result stats = run(root_, {"-w", work.string(), "stats"});
    EXPECT_EQ(stats.code, 0);
    // One new entry without replies; "Нормально; а ты?" filed under "ПРИВЕТ."
    // reads as two replies there (131 in the default data).
    EXPECT_NE(
        stats.out.find("Knowledge base: 58 entries (57 with replies), 133 replies, 2.29 replies per entry\n"),
        std::string::npos)
        << stats.out;
    // Only the name and format columns are checked, since the size of the RTF file varies.
    EXPECT_NE(stats.out.find("\nBase/Words.Dat      RTF     "), std::string::npos) << stats.out;
    // The file's size and count, in fixed-width columns; the count's meaning is not checked
    // further.
    EXPECT_NE(stats.out.find("\nBase/Povtor.Dat     plain        285 B        12\n"), std::string::npos)
        << stats.out;

    const Result tsv = run(root_, {"-w", work.string(), "export", "--format", "tsv"});
    EXPECT_EQ(tsv.code, 0);
    EXPECT_TRUE(tsv.out.starts_with("phrase\treply\n")) << tsv.out;
    // The new entry has no reply, so its reply column is empty.
    EXPECT_NE(tsv.out.find("\nНОРМАЛЬНО; А ТЫ?\t\n"), std::string::npos) << tsv.out;
    // The reply was split at ";" into two, and the second keeps its leading space.
    EXPECT_TRUE(tsv.out.ends_with("\nПРИВЕТ.\tНормально\nПРИВЕТ.\t а ты?\n")) << tsv.out;
}

}  // namespace
