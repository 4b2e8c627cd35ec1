// The shared command-line parser, the two programs' option tables and what
// documents them.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "app/command_line.h"
#include "app/programs.h"
#include "engine/version.h"

namespace tarsel::app {
namespace {

// Takes the arguments alone, without the program name that the argv given to handle_command_line
// starts with.
Arguments parse(const ProgramSpec& spec, std::vector<const char*> args)
{
    return parse_arguments(spec, args);
}

// Returns the UsageError's message, or "(no error)" when the parse succeeds, so that a failed
// expectation prints that text where a message was expected; any other exception leaves the test.
std::string usage_error(const ProgramSpec& spec, std::vector<const char*> args)
{
    try {
        parse(spec, args);
    } catch (const UsageError& e) {
        return e.what();
    }
    return "(no error)";
}

// Covers each way of writing an option. A long option's value can follow it or come after "=", and
// only the first "=" splits it. A short option's value can follow it or be attached ("-wd"). A
// value is taken as it stands even when it starts with a dash. The last of repeated options wins.
// In a bundle such as "-qwdir", the letters are flags until one that takes a value, which gets the
// rest. Flags read back as "1", and negated ones as "0".
TEST(CommandLine, OptionSpellings)
{
    const ProgramSpec& console = console_program();
    struct Case {
        std::vector<const char*> args;
        const char* name;
        std::optional<std::string> value;
    };
    // clang-format off
    const Case cases[] = {
        {{"--workdir", "/a b"}, "workdir", "/a b"},
        {{"--workdir=/x=y"}, "workdir", "/x=y"},
        {{"-w", "d"}, "workdir", "d"},
        {{"-wd"}, "workdir", "d"},
        {{"-w", "-q"}, "workdir", "-q"},  // a value may start with a dash
        {{"--workdir", "a", "--workdir", "b"}, "workdir", "b"},
        {{"-q"}, "quiet", "1"},
        {{"-qwdir"}, "workdir", "dir"},
        {{"--no-log"}, "log", "0"},
        {{"--no-log", "--log"}, "log", "1"},
        {{"--raw", "--print-log"}, "print-log", "1"},
    };
    // clang-format on
    for (const Case& c : cases) {
        // The first argument names the failing case in the output.
        SCOPED_TRACE(c.args.front());
        const Arguments args = parse(console, c.args);
        EXPECT_EQ(args.value(c.name), c.value);
    }
    // With no arguments, flag() falls back to the default it is given and has() is false.
    const Arguments none = parse(console, {});
    EXPECT_TRUE(none.flag("log", true));
    EXPECT_FALSE(none.has("quiet"));
    // An explicit --no-log overrides a default of true.
    EXPECT_FALSE(parse(console, {"--no-log"}).flag("log", true));
}

TEST(CommandLine, Errors)
{
    const ProgramSpec& console = console_program();
    // An unknown long option is reported without its "=value".
    EXPECT_EQ(usage_error(console, {"--bogus"}), "unknown option '--bogus'");
    EXPECT_EQ(usage_error(console, {"--bogus=1"}), "unknown option '--bogus'");
    // Inside a bundle, the unknown letter is reported alone.
    EXPECT_EQ(usage_error(console, {"-qx"}), "unknown option '-x'");
    EXPECT_EQ(usage_error(console, {"--workdir"}), "option '--workdir' requires an argument");
    EXPECT_EQ(usage_error(console, {"-w"}), "option '-w' requires an argument");
    EXPECT_EQ(usage_error(console, {"--raw=yes"}), "option '--raw' takes no argument");
    // Only negatable options have a "no-" form; --raw has none.
    EXPECT_EQ(usage_error(console, {"--no-raw"}), "unknown option '--no-raw'");
    EXPECT_EQ(usage_error(console, {"phrase"}), "unknown command 'phrase'");
    // "--" ends the options, so "-q" after it is read as a command name.
    EXPECT_EQ(usage_error(console, {"--", "-q"}), "unknown command '-q'");
    // Toolkit options belong to the window program only.
    EXPECT_EQ(usage_error(console, {"-platform", "offscreen"}), "unknown option '-p'");
}

// The window program also takes toolkit options with a single dash ("-platform offscreen",
// "-reverse") and in "--name=value" form, mixed with its own options.
TEST(CommandLine, WindowProgramPassesToolkitOptions)
{
    const Arguments args =
        parse(window_program(), {"-platform", "offscreen", "--style=fusion", "-reverse", "-w", "dir"});
    EXPECT_EQ(args.value("platform"), "offscreen");
    EXPECT_EQ(args.value("style"), "fusion");
    EXPECT_TRUE(args.has("reverse"));
    EXPECT_EQ(args.value("workdir"), "dir");
}

TEST(CommandLine, Subcommands)
{
    const ProgramSpec& spec = console_program();
    // Options before the command are common ones; "-o" and "--format" after it belong to export,
    // and the common --no-log is still accepted there.
    const Arguments args = parse(spec, {"-q", "export", "-o", "out.json", "--format=tsv", "--no-log"});
    EXPECT_EQ(args.command(), "export");
    EXPECT_EQ(args.value("output"), "out.json");
    EXPECT_EQ(args.value("format"), "tsv");
    EXPECT_TRUE(args.has("quiet"));
    EXPECT_FALSE(args.flag("log", true));
    // "-" is kept as a positional, and "--checkpoint 5" uses up its value, so "5" is not a
    // positional.
    EXPECT_EQ(parse(spec, {"train", "a.txt", "-", "--checkpoint", "5", "c.txt"}).positionals(),
              (std::vector<std::string>{"a.txt", "-", "c.txt"}));

    EXPECT_EQ(parse(spec, {}).command(), "");
    EXPECT_EQ(usage_error(spec, {"bogus"}), "unknown command 'bogus'");
    // "-o" given before the command is not known, because it belongs to export.
    EXPECT_EQ(usage_error(spec, {"-o", "x"}), "unknown option '-o'");  // the command's own option
    EXPECT_EQ(usage_error(spec, {"train", "--merge"}), "unknown option '--merge'");  // another command's
    // import takes one FILE and stats takes none, so an extra word is reported.
    EXPECT_EQ(usage_error(spec, {"import", "a", "b"}), "unexpected argument 'b'");
    EXPECT_EQ(usage_error(spec, {"stats", "a"}), "unexpected argument 'a'");
    // The help text lists each command with its argument names and the start of its description,
    // in aligned columns.
    const std::string help = help_text(spec);
    for (const char* line :
         {"Commands:\n  train FILE...  learn from transcripts", "\n  export         write",
          "\n  import FILE    read", "\n  stats          count", "      --checkpoint N  save"})
        EXPECT_NE(help.find(line), std::string::npos) << line;
}

// "COMMAND --help" describes the command: its usage, what it does, its own
// options and the common ones.
TEST(CommandLine, CommandHelp)
{
    const ProgramSpec& spec = console_program();
    for (const Command& command : spec.commands) {
        SCOPED_TRACE(command.name);
        const std::string name(command.name);
        // The argv includes the program name, as main receives it; the count 3 passed below must
        // match its size.
        const std::vector<const char*> argv = {"tarsel-console", name.c_str(), "--help"};
        Arguments args;
        std::string out, err;
        // A return of 0 means the command line has been fully handled and the program should exit
        // with that code.
        ASSERT_EQ(handle_command_line(spec, 3, argv.data(), args, out, err), 0);
        EXPECT_TRUE(out.starts_with("Usage: tarsel-console [OPTION]... " + name + " [OPTION]...")) << out;
        // The description is checked to be non-empty on the next line, because searching for an
        // empty string always succeeds.
        EXPECT_NE(out.find(std::string(command.description)), std::string::npos);
        EXPECT_FALSE(command.description.empty());
        for (const Option& o : command.options)
            EXPECT_NE(out.find("--" + std::string(o.name)), std::string::npos) << o.name;
        // The common options follow under their own heading, starting with --workdir.
        EXPECT_NE(out.find("\nCommon options:\n  -w, --workdir DIR"), std::string::npos);
        EXPECT_EQ(out.find("--print-log"), std::string::npos);  // the conversation's options are not listed
        EXPECT_EQ(err, "");
    }
}

// A result of nullopt means the program should go on and run. --help or --version exits with 0
// wherever it appears, but a usage error anywhere on the line wins over both and gives 2.
TEST(CommandLine, HelpVersionAndUsageErrors)
{
    const ProgramSpec& console = console_program();
    struct Case {
        std::vector<const char*> argv;
        std::optional<int> code;
        bool help, version, error;
    };
    // clang-format off
    const Case cases[] = {
        {{"tarsel-console"}, std::nullopt, false, false, false},
        {{"tarsel-console", "-h"}, 0, true, false, false},
        {{"tarsel-console", "--raw", "--help"}, 0, true, false, false},
        {{"tarsel-console", "-V"}, 0, false, true, false},
        {{"tarsel-console", "--help", "--bogus"}, 2, false, false, true},
        {{"tarsel-console", "--version", "x"}, 2, false, false, true},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argv.back());
        Arguments args;
        std::string out, err;
        // argv.size() is passed as argc, as a process would receive it.
        EXPECT_EQ(
            handle_command_line(console, static_cast<int>(c.argv.size()), c.argv.data(), args, out, err),
            c.code);
        EXPECT_EQ(out.starts_with("Usage: tarsel-console [OPTION]...\n"), c.help);
        // The version output is exactly the program name, the version and a newline.
        EXPECT_EQ(out == "tarsel-console " TARSEL_VERSION "\n", c.version);
        EXPECT_EQ(err.ends_with("\nTry 'tarsel-console --help' for more information.\n"), c.error);
    }
}

// A wrong command line after a command points to the command's own help.
TEST(CommandLine, UsageErrorPointsToTheHelpToRead)
{
    // Once a command has been read, the hint after an error names that command's help. An error
    // found before the command ("--bogus train") points to the program's help instead.
    struct Case {
        std::vector<const char*> argv;
        std::string err;
    };
    // clang-format off
    const Case cases[] = {
        {{"tarsel-console", "train", "--bogus"}, "unknown option '--bogus'\nTry 'tarsel-console train --help'"},
        {{"tarsel-console", "-q", "export", "-o"}, "option '-o' requires an argument\nTry 'tarsel-console export --help'"},
        {{"tarsel-console", "import", "a", "b"}, "unexpected argument 'b'\nTry 'tarsel-console import --help'"},
        {{"tarsel-console", "stats", "--log=x"}, "option '--log' takes no argument\nTry 'tarsel-console stats --help'"},
        {{"tarsel-console", "--bogus", "train"}, "unknown option '--bogus'\nTry 'tarsel-console --help'"},
        {{"tarsel-console", "bogus"}, "unknown command 'bogus'\nTry 'tarsel-console --help'"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argv.back());
        Arguments args;
        std::string out, err;
        EXPECT_EQ(handle_command_line(console_program(), static_cast<int>(c.argv.size()), c.argv.data(), args,
                                      out, err),
                  kUsageExitCode);
        // Each message is preceded by the program name and ends with the hint's closing words.
        EXPECT_EQ(err, "tarsel-console: " + c.err + " for more information.\n");
    }
}

TEST(CommandLine, HelpListsEveryOptionAndTheExitCodes)
{
    // Negatable options are listed as "--[no-]name". Options without a short name are indented so
    // that their long names line up with the others.
    const std::string help = help_text(console_program());
    for (const char* line :
         {"  -w, --workdir DIR ", "  -q, --quiet ", "      --[no-]log ", "      --print-log ", "      --raw ",
          "  -h, --help ", "  -V, --version ", "Exit status:\n  0  ", "\n  1  ", "\n  2  wrong command line"})
        EXPECT_NE(help.find(line), std::string::npos) << line;
    // Continuation lines of a help text line up under its first line.
    const auto raw = help.find("      --raw ");
    // first is the column of --raw's description, counted from the start of its line; next_line is
    // where the following line starts.
    const auto first = help.find("print text", raw);
    const auto next_line = help.find('\n', raw) + 1;
    // The blanks that open the continuation line must number exactly as many as that column.
    EXPECT_EQ(help.find_first_not_of(' ', next_line) - next_line, first - raw) << help;

    const std::string window = help_text(window_program());
    // The window program's help has an extra section for the options passed on to Qt.
    EXPECT_NE(window.find("Toolkit options (passed on to Qt):\n  -platform NAME "), std::string::npos)
        << window;
}

// Reads the whole file. A file that cannot be opened gives an empty string, which the ASSERT_FALSE
// below catches.
std::string read_text(const std::string& path)
{
    std::ifstream in(path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The manual pages are written by hand: each must name every option of its
// program and of its commands, and nothing that is not one.
TEST(CommandLine, ManualPagesDescribeTheOptions)
{
    // Each program is paired with its hand-written page template in the source tree.
    const std::pair<const ProgramSpec*, const char*> pages[] = {
        {&console_program(), TARSEL_SOURCE_DIR "/packaging/tarsel-console.1.in"},
        {&window_program(), TARSEL_SOURCE_DIR "/packaging/tarsel.1.in"},
    };
    for (const auto& [spec, path] : pages) {
        SCOPED_TRACE(path);
        // troff writes a hyphen as "\\-".
        const std::string page = std::regex_replace(read_text(path), std::regex(R"(\\-)"), "-");
        ASSERT_FALSE(page.empty());
        std::set<std::string> documented;
        // Every "--name" in the page is collected. The set comparison at the end fails both on a
        // missing option and on a name that is not an option.
        static const std::regex long_option(R"(--([a-z][a-z-]*))");
        for (auto it = std::sregex_iterator(page.begin(), page.end(), long_option);
             it != std::sregex_iterator(); ++it)
            documented.insert((*it)[1].str());
        std::set<std::string> expected;
        for (const Option& o : spec->options) {
            // Single-dash toolkit options are never matched by the "--" pattern, so they are only
            // checked to appear.
            if (o.single_dash) {
                EXPECT_NE(page.find("-" + std::string(o.name)), std::string::npos) << o.name;
                continue;
            }
            expected.insert(std::string(o.name));
            // A negatable option must also be documented in its "no-" form.
            if (o.negatable)
                expected.insert("no-" + std::string(o.name));
            if (o.short_name) {
                // A short option must appear followed by a blank, as in "-w DIR".
                EXPECT_NE(page.find(std::string("-") + o.short_name + " "), std::string::npos)
                    << o.short_name;
            }
        }
        for (const Command& command : spec->commands) {
            for (const Option& o : command.options) {
                expected.insert(std::string(o.name));
                if (o.short_name) {
                    EXPECT_NE(page.find(std::string("-") + o.short_name + " "), std::string::npos)
                        << o.short_name;
                }
            }
            // Each command must be named in bold with ".B".
            EXPECT_NE(page.find(".B " + std::string(command.name)), std::string::npos) << command.name;
        }
        // The window page names two long options of other programs, so they count as expected.
        if (spec == &window_program()) {
            // Ways to read the log: "tarsel-console --print-log", "soffice --cat".
            expected.insert({"print-log", "cat"});
        }
        EXPECT_EQ(documented, expected);
    }
}

// The version and its date are defined once, in CMakeLists.txt; the change
// log's latest release must be that one.
TEST(CommandLine, ChangeLogNamesTheVersion)
{
    const std::string log = read_text(TARSEL_SOURCE_DIR "/CHANGELOG.md");
    // Release headings must have a version starting with a digit, which skips a heading such as
    // "[Unreleased]". regex_search returns the first heading that matches, the topmost one in the
    // file.
    static const std::regex release(R"(\n## \[(\d[^\]]*)\] - (\d{4}-\d{2}-\d{2})\n)");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(log, m, release));
    EXPECT_EQ(m[1].str(), TARSEL_VERSION);
    EXPECT_EQ(m[2].str(), TARSEL_RELEASE_DATE);
}

}  // namespace
}  // namespace tarsel::app
