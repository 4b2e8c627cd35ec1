/*
 * Defines the command lines of the two programs as ProgramSpec values: the window program's
 * toolkit options, and the console program's options with its four commands, train, export, import
 * and stats, each with help text and its own options. Both option lists pass through
 * with_common(), which puts the program's own options between the first common option and the
 * rest. Each spec is built on the first call and kept in a function-local static, so every caller
 * sees the same object.
 */
#include "app/programs.h"

namespace tarsel::app {
namespace {

// --workdir first, then the program's own options, then --help and --version.
std::vector<Option> with_common(std::vector<Option> own)
{
    // The insertion at begin() + 1 keeps the first common option in front and needs
    // common_options() to return at least one option.
    std::vector<Option> all = common_options();
    // With common options A, B, C and own options X, Y, the result is A, X, Y, B, C.
    all.insert(all.begin() + 1, own.begin(), own.end());
    return all;
}

}  // namespace

// Describes tarsel, the window program. It has no commands, and its four toolkit options are
// flagged single_dash. main() hands this spec to handle_command_line() before the QApplication is
// built, and builds the toolkit only when that call returns no exit code.
const ProgramSpec& window_program()
{
    // A function-local static is initialized once, on the first call, and lives until the program
    // ends, so the returned reference stays valid. The designated initializers must follow the
    // member order of ProgramSpec and Option. The footer's statuses match main(): it returns 1
    // when the working folder cannot be prepared or Program::start() yields nothing.
    static const ProgramSpec spec{
        .name = "tarsel",
        .synopsis = "[OPTION]...",
        .description = "Talk, in Russian, with a bot that learns from the conversation.\n"
                       "\n"
                       "The working folder is DIR of --workdir, else $TARSEL_HOME, else the current\n"
                       "folder when it holds Base/, else ~/.local/share/tarsel/work. A missing or\n"
                       "empty working folder is filled with the default data first.",
        .options = with_common({
            {.name = "platform",
             .value_name = "NAME",
             .help = "window system plugin (xcb, wayland, offscreen ...)",
             .single_dash = true},
            {.name = "display", .value_name = "DISPLAY", .help = "X display to use", .single_dash = true},
            {.name = "style", .value_name = "STYLE", .help = "widget style", .single_dash = true},
            {.name = "reverse", .help = "right-to-left layout", .single_dash = true},
        }),
        .commands = {},
        .footer = "Exit status: 0 when the window was closed, 1 when the program could not start,\n"
                  "2 for a wrong command line.",
    };
    return spec;
}

// Describes tarsel-console: four conversation options and four commands. Here log is negatable and
// quiet also has the short name q. Each command carries its own options, its arguments text and
// max_positionals. train's limit is the largest std::size_t, which sets no practical bound; import
// takes at most one FILE; export and stats leave the field at its default.
const ProgramSpec& console_program()
{
    // The help here must agree with command_usage_problem() in console_train.cpp. train needs a
    // FILE and accepts utf-8 or cp1251 (encoding_named() also takes utf8 and windows-1251, in any
    // case) and a --checkpoint above 0. export takes json or tsv, and --all only with json. import
    // needs a FILE and refuses --merge together with --replace. The footer's status 1 is
    // kExitFailure and 0 is kExitOk.
    static const ProgramSpec spec{
        .name = "tarsel-console",
        .synopsis = "[OPTION]...",
        .description = "Talk with Tarsel in a terminal: one phrase per line of standard input (UTF-8),\n"
                       "one reply per line of standard output. A farewell or the end of input ends the\n"
                       "conversation and appends it to the log Base/Log.Tarsel. The commands below\n"
                       "teach the bot from transcripts and take what it knows out as text;\n"
                       "'tarsel-console COMMAND --help' describes each.\n"
                       "\n"
                       "The working folder is chosen as by tarsel(1): DIR of --workdir, else\n"
                       "$TARSEL_HOME, else the current folder when it holds Base/, else\n"
                       "~/.local/share/tarsel/work (filled with the default data on first use).",
        .options = with_common({
            {.name = "quiet",
             .short_name = 'q',
             .help = "print the replies only, also on a terminal (no greeting, no prompt)"},
            {.name = "log",
             .help = "append the conversation to Base/Log.Tarsel at the end (default)",
             .negatable = true},
            {.name = "print-log", .help = "print the conversation log as UTF-8 text and exit"},
            {.name = "raw",
             .help = "print text exactly as stored (by default, control characters\n"
                     "are shown as escapes such as ^[ when the output is a terminal)"},
        }),
        .commands =
            {
                {.name = "train",
                 .arguments = "FILE...",
                 .summary = "learn from transcripts as from turns answered from the pools",
                 .options =
                     {
                         {.name = "encoding",
                          .value_name = "ENC",
                          .help = "text encoding of plain-text FILEs: utf-8 (default) or cp1251"},
                         {.name = "checkpoint",
                          .value_name = "N",
                          .help = "save every N pairs as well (an interrupted run keeps\nwhat was saved)"},
                     },
                 .max_positionals = static_cast<std::size_t>(-1),
                 .description =
                     "Teach the bot from conversations it did not have. Each FILE (\"-\" for standard\n"
                     "input) holds one phrase per line, blank lines between conversations. Every\n"
                     "line is learned as a Say turn answered from the pools, in which the person\n"
                     "types it after the bot said the line before: the knowledge base and the\n"
                     "pools end as after those turns, but no reply is drawn and nothing is\n"
                     "logged. The conversation log (Base/Log.Tarsel, or any RTF file) is read as\n"
                     "one conversation per logged dialogue: its USER and CPU lines in order.\n"
                     "\n"
                     "The files are loaded once and saved once at the end (and at checkpoints),\n"
                     "each crash-safe. A progress bar is shown on standard error when it is a\n"
                     "terminal; a summary line goes to standard output. Lines that are no UTF-8\n"
                     "are skipped and characters Windows-1251 lacks become \"?\", both reported\n"
                     "with file and line. Nothing is written when a FILE cannot be read or no\n"
                     "FILE holds a phrase (exit status 1)."},
                {.name = "export",
                 .summary = "write the knowledge base out as UTF-8 JSON or TSV",
                 .options =
                     {
                         {.name = "format", .value_name = "FORMAT", .help = "json (default) or tsv"},
                         {.name = "output",
                          .short_name = 'o',
                          .value_name = "FILE",
                          .help = "write to FILE instead of standard output (a regular file is\n"
                                  "replaced crash-safe; a device or a FIFO is written as it is)"},
                         {.name = "all",
                          .help = "JSON of everything: the header line, the knowledge base,\n"
                                  "both pools and the four fixed pools"},
                     },
                 .description =
                     "Write the knowledge base Base/Words.Dat out as UTF-8 text, in file order.\n"
                     "JSON: [{\"phrase\": PATTERN, \"replies\": [...]}, ...], one entry a line; a\n"
                     "line that is no entry is kept as {\"line\": TEXT}, so that import gives the\n"
                     "same files back. With --all: {\"header\": ..., \"knowledge\": [...],\n"
                     "\"questions\": [...], \"statements\": [...], \"repeat\": [...], \"rude\": [...],\n"
                     "\"long_phrase\": [...], \"idle\": [...]}. TSV: a heading line, then one\n"
                     "line per reply, PHRASE<TAB>REPLY."},
                {.name = "import",
                 .arguments = "FILE",
                 .summary = "read an exported JSON document back in",
                 .options =
                     {
                         {.name = "merge", .help = "add what is missing, as training would (default)"},
                         {.name = "replace", .help = "rewrite the files that the document gives from it"},
                     },
                 .max_positionals = 1,
                 .description = "Read a JSON document as export writes it (\"-\" for standard input).\n"
                                "--merge adds a pattern line for each phrase no line has and files each\n"
                                "reply not yet filed under it, as a turn would; each pool and fixed pool\n"
                                "gets the lines it lacks. Lines that are no entries are left out. --replace\n"
                                "rewrites each file the document gives; without a \"header\" the knowledge\n"
                                "base keeps its own first line. Files whose lines would not change are not\n"
                                "rewritten. The whole document is checked before anything is written."},
                {.name = "stats",
                 .summary = "count entries, replies and pool lines; file sizes and formats",
                 .description = "Print the knowledge base's entries, replies and replies per entry, and for\n"
                                "each data file its format (RTF or plain text), size and number of lines."},
            },
        .footer = "Exit status:\n"
                  "  0  the conversation ended and its log was written (or not asked for);\n"
                  "     a command did its work\n"
                  "  1  a data file or the working folder could not be read or written,\n"
                  "     standard output could not be written, or a command's input was\n"
                  "     unusable; the message is on standard error\n"
                  "  2  wrong command line\n"
                  "A turn that fails prints its error on standard error; the conversation goes on.",
    };
    return spec;
}

}  // namespace tarsel::app
