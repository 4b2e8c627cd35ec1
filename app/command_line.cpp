/*
 * Parses a program's arguments against tables of Option and Command records, and lays out the same
 * tables as help text. parse_arguments reads the words once. For each word it builds an
 * OptionTables view, so that once a subcommand word has matched, that command's options are
 * searched before the program's. Values are stored in Arguments as strings, and flags as "1" or
 * "0". help_text uses append_options, which pads each label to the widest one in its group.
 * handle_command_line ties these together: it skips argv[0], turns a UsageError into a message
 * with kUsageExitCode, answers help and version, and otherwise stores the result and returns
 * nullopt.
 */
#include "app/command_line.h"

#include <algorithm>

#include "engine/version.h"

namespace tarsel::app {
namespace {

using namespace std::string_literals;

// The options a word may name: the subcommand's first, then the program's.
class OptionTables {
public:
    // The view keeps a reference to spec and a pointer to command, so both must outlive it.
    // command is null until a subcommand word has been matched, and then only the program's table
    // is searched.
    OptionTables(const ProgramSpec& spec, const Command* command) : spec_(spec), command_(command) {}

    const Option* long_option(std::string_view name) const
    {
        return find([&](const Option& o) { return o.name == name; });
    }
    const Option* short_option(char c) const
    {
        // The zero check stops options that have no short name from matching.
        return find([&](const Option& o) { return o.short_name != 0 && o.short_name == c; });
    }
    const Option* single_dash_option(std::string_view name) const
    {
        return find([&](const Option& o) { return o.single_dash && o.name == name; });
    }

private:
    // Returns the first match in the command's table, else the first in the program's, so a
    // command option hides a program option with the same name. The pointer points into those
    // vectors and stays valid only while they are unchanged.
    template <class Pred> const Option* find(Pred pred) const
    {
        if (command_) {
            const auto it = std::find_if(command_->options.begin(), command_->options.end(), pred);
            if (it != command_->options.end())
                return &*it;
        }
        const auto it = std::find_if(spec_.options.begin(), spec_.options.end(), pred);
        return it != spec_.options.end() ? &*it : nullptr;
    }

    const ProgramSpec& spec_;
    const Command* command_;
};

std::string quoted(std::string_view word)
{
    return "'"s + std::string(word) + "'";
}

// "  -q, --quiet" / "      --workdir DIR" / "  -platform NAME"
std::string option_label(const Option& o)
{
    std::string label = "  ";
    if (o.single_dash) {
        label += "-"s + std::string(o.name);
    } else {
        // Four spaces take the place of "-q, ", so long names line up whether or not the option
        // has a short name.
        label += o.short_name ? "-"s + o.short_name + ", " : "    "s;
        label += "--";
        if (o.negatable)
            label += "[no-]";
        label += o.name;
    }
    if (!o.value_name.empty())
        label += " "s + std::string(o.value_name);
    return label;
}

void append_options(std::string& out, const std::vector<Option>& options, bool single_dash)
{
    // The width is the widest label among options of the same dash kind only. For example, labels
    // of 13 and 19 characters give width 19, and every label is padded to 21 before its help.
    std::size_t width = 0;
    for (const Option& o : options)
        if (o.single_dash == single_dash)
            width = std::max(width, option_label(o).size());
    for (const Option& o : options) {
        if (o.single_dash != single_dash)
            continue;
        std::string label = option_label(o);
        // Because width is the maximum label size, this only pads with spaces and never cuts a
        // label short.
        label.resize(width + 2, ' ');
        // Help lines after the first are indented under the first.
        std::string help;
        for (const char c : o.help) {
            help += c;
            if (c == '\n')
                help.append(width + 2, ' ');
        }
        out += label + help + "\n";
    }
}

}  // namespace

// has() is true for a flag given as "--no-name" too, because that stores "0" under the same key.
bool Arguments::has(std::string_view name) const
{
    return values_.find(name) != values_.end();
}

std::optional<std::string> Arguments::value(std::string_view name) const
{
    const auto it = values_.find(name);
    if (it == values_.end())
        return std::nullopt;
    return it->second;
}

bool Arguments::flag(std::string_view name, bool fallback) const
{
    const auto it = values_.find(name);
    // Any stored string other than "1" reads as false, so this is only meaningful for flags.
    return it == values_.end() ? fallback : it->second == "1";
}

Arguments parse_arguments(const ProgramSpec& spec, std::span<const char* const> args)
{
    Arguments result;
    const Command* command = nullptr;
    bool options_ended = false;

    // After a command, its --help is the one to read.
    const auto usage = [&](const std::string& message) { return UsageError(message, result.command_); };
    // The next word is taken whatever it looks like, so "-w --quiet" sets workdir to "--quiet".
    // Advancing i makes the loop skip that word.
    const auto take_value = [&](const Option& o, std::size_t& i, std::string_view spelled) {
        if (i + 1 >= args.size())
            throw usage("option " + quoted(spelled) + " requires an argument");
        result.values_[std::string(o.name)] = args[++i];
    };

    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view word = args[i];
        // The tables are rebuilt for every word because a command word earlier in the same loop
        // changes which table comes first.
        const OptionTables tables(spec, command);

        // A word is positional when it comes after "--", is a lone "-", or has no leading dash.
        if (options_ended || word == "-" || !word.starts_with('-')) {
            // When the program has commands, the first positional word must name one, even after
            // "--". Any other word there is an unknown command.
            if (!command && !spec.commands.empty() && result.positionals_.empty()) {
                const auto it = std::find_if(spec.commands.begin(), spec.commands.end(),
                                             [&](const Command& c) { return c.name == word; });
                if (it == spec.commands.end())
                    throw usage("unknown command " + quoted(word));
                command = &*it;
                result.command_ = std::string(word);
                continue;
            }
            // Without a command no positional is allowed, so a program with no commands rejects
            // every bare word.
            const std::size_t allowed = command ? command->max_positionals : 0;
            if (result.positionals_.size() >= allowed)
                throw usage("unexpected argument " + quoted(word));
            result.positionals_.emplace_back(word);
            continue;
        }
        // This check comes after the positional branch, so once options have ended a second "--"
        // counts as a positional.
        if (word == "--") {
            options_ended = true;
            continue;
        }

        if (word.starts_with("--")) {
            std::string_view name = word.substr(2);
            std::optional<std::string_view> inline_value;
            // The split is at the first '=', so "--workdir=a=b" gives the name "workdir" and the
            // value "a=b"; "--workdir=" gives an empty value.
            if (const auto eq = name.find('='); eq != std::string_view::npos) {
                inline_value = name.substr(eq + 1);
                name = name.substr(0, eq);
            }
            const Option* o = tables.long_option(name);
            bool negated = false;
            // The "no-" prefix is tried only when the full name is unknown. For example,
            // "--no-log" finds "log" only if it is negatable, and then stores "0".
            if (!o && name.starts_with("no-")) {
                o = tables.long_option(name.substr(3));
                if (o && !o->negatable)
                    o = nullptr;
                negated = o != nullptr;
            }
            if (!o)
                throw usage("unknown option " + quoted(word.substr(0, name.size() + 2)));
            if (o->value_name.empty()) {
                if (inline_value)
                    throw usage("option " + quoted("--"s + std::string(name)) + " takes no argument");
                // Values are keyed by the option's long name, so "-q" and "--quiet" share one
                // entry, and a later occurrence overwrites an earlier one.
                result.values_[std::string(o->name)] = negated ? "0" : "1";
            } else if (inline_value) {
                result.values_[std::string(o->name)] = std::string(*inline_value);
            } else {
                take_value(*o, i, word);
            }
            continue;
        }

        // "-platform NAME": a toolkit option spelled with one dash.
        if (const Option* o = tables.single_dash_option(word.substr(1))) {
            if (o->value_name.empty())
                result.values_[std::string(o->name)] = "1";
            else
                take_value(*o, i, word);
            continue;
        }

        // Short options, possibly grouped: "-q", "-qr", "-wDIR", "-w DIR".
        for (std::size_t k = 1; k < word.size(); ++k) {
            const Option* o = tables.short_option(word[k]);
            if (!o)
                throw usage("unknown option " + quoted("-"s + word[k]));
            if (o->value_name.empty()) {
                result.values_[std::string(o->name)] = "1";
                continue;
            }
            if (k + 1 < word.size())
                result.values_[std::string(o->name)] = std::string(word.substr(k + 1));
            else
                take_value(*o, i, "-"s + word[k]);
            break;
        }
    }
    return result;
}

std::string help_text(const ProgramSpec& spec)
{
    std::string out = "Usage: "s + std::string(spec.name) + " " + std::string(spec.synopsis) + "\n";
    if (!spec.description.empty())
        out += std::string(spec.description) + "\n";

    out += "\nOptions:\n";
    append_options(out, spec.options, false);
    // The toolkit section appears only when some program option is one-dash. One-dash options are
    // left out of the main list because append_options filters by dash kind.
    const bool toolkit =
        std::any_of(spec.options.begin(), spec.options.end(), [](const Option& o) { return o.single_dash; });
    if (toolkit) {
        out += "\nToolkit options (passed on to Qt):\n";
        append_options(out, spec.options, true);
    }

    if (!spec.commands.empty()) {
        out += "\nCommands:\n";
        // The width counts name, space and arguments even for commands whose arguments are empty,
        // and summaries start two columns after it.
        std::size_t width = 0;
        for (const Command& c : spec.commands)
            width = std::max(width, c.name.size() + 1 + c.arguments.size());
        for (const Command& c : spec.commands) {
            std::string label = std::string(c.name);
            if (!c.arguments.empty())
                label += " "s + std::string(c.arguments);
            label.resize(width + 2, ' ');
            out += "  "s + label + std::string(c.summary) + "\n";
            // Each command's two-dash options are listed directly under its own line.
            append_options(out, c.options, false);
        }
    }
    if (!spec.footer.empty())
        out += "\n"s + std::string(spec.footer) + "\n";
    return out;
}

std::string help_text(const ProgramSpec& spec, const Command& command)
{
    std::string out =
        "Usage: "s + std::string(spec.name) + " [OPTION]... " + std::string(command.name) + " [OPTION]...";
    if (!command.arguments.empty())
        out += " "s + std::string(command.arguments);
    out += "\n";
    // When the command has no description, its summary is shown instead.
    out += std::string(command.description.empty() ? command.summary : command.description) + "\n";
    if (!command.options.empty()) {
        out += "\nOptions:\n";
        append_options(out, command.options, false);
    }
    // Only the common options the program actually declares are listed, in common_options() order,
    // using the program's own records so their help text is the program's.
    std::vector<Option> common;
    for (const Option& o : common_options()) {
        const auto own = std::find_if(spec.options.begin(), spec.options.end(),
                                      [&](const Option& p) { return p.name == o.name; });
        if (own != spec.options.end())
            common.push_back(*own);
    }
    if (!common.empty()) {
        out += "\nCommon options:\n";
        append_options(out, common, false);
    }
    return out;
}

std::string version_text(std::string_view program_name)
{
    // TARSEL_VERSION must expand to a string literal for this concatenation to compile.
    return std::string(program_name) + " " TARSEL_VERSION "\n";
}

std::optional<int> handle_command_line(const ProgramSpec& spec, int argc, const char* const* argv,
                                       Arguments& parsed, std::string& out, std::string& err)
{
    // With argc 0 the span is empty; otherwise argv[0], the program name, is skipped.
    const std::span<const char* const> args(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0));
    try {
        parsed = parse_arguments(spec, args);
    } catch (const UsageError& e) {
        // After a subcommand, the hint points to that command's own help.
        const std::string help = e.command().empty() ? "--help" : e.command() + " --help";
        err += std::string(spec.name) + ": " + e.what() + "\nTry '" + std::string(spec.name) + " " + help +
            "' for more information.\n";
        return kUsageExitCode;
    }
    // Help is checked before version, so a command line that asks for both gets the help.
    if (parsed.has("help")) {
        // An empty command name matches no command here, so the program's help is shown.
        const auto command = std::find_if(spec.commands.begin(), spec.commands.end(),
                                          [&](const Command& c) { return c.name == parsed.command(); });
        out += command != spec.commands.end() ? help_text(spec, *command) : help_text(spec);
        return 0;
    }
    if (parsed.has("version")) {
        out += version_text(spec.name);
        return 0;
    }
    return std::nullopt;
}

// The newline in the workdir help makes append_options indent its second line under the first.
std::vector<Option> common_options()
{
    return {
        {.name = "workdir",
         .short_name = 'w',
         .value_name = "DIR",
         .help = "talk in working folder DIR (filled with the default data\nwhen missing or empty)"},
        {.name = "help", .short_name = 'h', .help = "show this help and exit"},
        {.name = "version", .short_name = 'V', .help = "show the version and exit"},
    };
}

}  // namespace tarsel::app
