#include "app/programs.h"

namespace tarsel::app {
namespace {

// --workdir first, then the program's own options, then --help and --version.
std::vector<Option> with_common(std::vector<Option> own)
{
    std::vector<Option> all = common_options();
    all.insert(all.begin() + 1, own.begin(), own.end());
    return all;
}

} // namespace

const ProgramSpec& window_program()
{
    static const ProgramSpec spec{
        .name = "tarsel",
        .synopsis = "[OPTION]...",
        .description =
            "Talk, in Russian, with a bot that learns from the conversation.\n"
            "\n"
            "The working folder is DIR of --workdir, else $TARSEL_HOME, else the current\n"
            "folder when it holds Base/, else ~/.local/share/tarsel/work. A missing or\n"
            "empty working folder is filled with the default data first.",
        .options = with_common({
            {.name = "platform", .value_name = "NAME", .help = "window system plugin (xcb, wayland, offscreen ...)",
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

const ProgramSpec& console_program()
{
    static const ProgramSpec spec{
        .name = "tarsel-console",
        .synopsis = "[OPTION]...",
        .description =
            "Talk with Tarsel in a terminal: one phrase per line of standard input (UTF-8),\n"
            "one reply per line of standard output. A farewell or the end of input ends the\n"
            "conversation and appends it to the log Base/Log.Tarsel.\n"
            "\n"
            "The working folder is chosen as by tarsel(1): DIR of --workdir, else\n"
            "$TARSEL_HOME, else the current folder when it holds Base/, else\n"
            "~/.local/share/tarsel/work (filled with the default data on first use).",
        .options = with_common({
            {.name = "quiet", .short_name = 'q',
             .help = "print the replies only, also on a terminal (no greeting, no prompt)"},
            {.name = "log", .help = "append the conversation to Base/Log.Tarsel at the end (default)",
             .negatable = true},
            {.name = "print-log", .help = "print the conversation log as UTF-8 text and exit"},
            {.name = "raw",
             .help = "print text exactly as stored (by default, control characters\n"
                     "are shown as escapes such as ^[ when the output is a terminal)"},
        }),
        .commands = {},
        .footer = "Exit status:\n"
                  "  0  the conversation ended and its log was written (or not asked for)\n"
                  "  1  the log or the working folder could not be read or written; the\n"
                  "     message is on standard error\n"
                  "  2  wrong command line\n"
                  "A turn that fails prints its error on standard error; the conversation goes on.",
    };
    return spec;
}

} // namespace tarsel::app
