#pragma once
// Command-line parsing shared by the window program and the terminal front
// end: one table of options per program (and per subcommand), from which the
// parser and the --help text are both made. No Qt.
//
// Accepted forms: "--name", "--name=VALUE", "--name VALUE", "-x", "-x VALUE",
// "-xVALUE", grouped short flags ("-qr"), "--no-name" for a negatable flag,
// and "--" to end the options. A subcommand is the first argument that is not
// an option; the options after it are looked up in its own table first, then
// in the program's.
#include <map>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tarsel::app {

struct Option {
    std::string_view name = {};        // long name without dashes: "workdir"
    char short_name = 0;               // 'q', or 0 for none
    std::string_view value_name = {};  // "DIR" for an option that takes a value; empty for a flag
    std::string_view help = {};
    bool negatable = false;  // a flag that "--no-<name>" switches off
    // Spelled with one dash as well as two ("-platform NAME"); such options
    // belong to the toolkit and are listed separately in the help.
    bool single_dash = false;
};

struct Command {
    std::string_view name = {};       // "train"
    std::string_view arguments = {};  // synopsis of its arguments: "FILE..."
    std::string_view summary = {};
    std::vector<Option> options = {};
    std::size_t max_positionals = 0;
    std::string_view description = {};  // first paragraph of "<program> <command> --help"
};

struct ProgramSpec {
    std::string_view name = {};         // "tarsel-console"
    std::string_view synopsis = {};     // "[OPTION]..."
    std::string_view description = {};  // first paragraph of --help
    std::vector<Option> options = {};
    std::vector<Command> commands = {};
    std::string_view footer = {};  // last paragraph of --help (exit codes, environment)
};

// A command line the program cannot run with: an unknown option, a missing
// value, an argument where none is expected. what() is the message without
// the program's name.
class UsageError : public std::runtime_error {
public:
    explicit UsageError(const std::string& message, std::string command = {})
        : std::runtime_error(message), command_(std::move(command))
    {
    }
    // The subcommand given before the fault, whose --help describes what it
    // takes; empty when there was none.
    const std::string& command() const { return command_; }

private:
    std::string command_;
};

class Arguments {
public:
    // The subcommand given, or empty.
    const std::string& command() const { return command_; }
    // Whether the option was given (in any form, "--no-" included).
    bool has(std::string_view name) const;
    // The value of the last occurrence of an option that takes one.
    std::optional<std::string> value(std::string_view name) const;
    // A negatable flag: the last of "--name" / "--no-name", else `fallback`.
    bool flag(std::string_view name, bool fallback) const;
    const std::vector<std::string>& positionals() const { return positionals_; }

private:
    friend Arguments parse_arguments(const ProgramSpec&, std::span<const char* const>);
    std::string command_;
    std::map<std::string, std::string, std::less<>> values_;  // flags: "1" or "0"
    std::vector<std::string> positionals_;
};

// `args` excludes the program name (argv + 1). Throws UsageError.
Arguments parse_arguments(const ProgramSpec& spec, std::span<const char* const> args);

// The --help text: usage, description, options, commands, footer.
std::string help_text(const ProgramSpec& spec);

// The --help text of one command: usage, its description, its options, then
// those of the program's options that every program has (common_options()).
std::string help_text(const ProgramSpec& spec, const Command& command);

// The --version text: "<name> <version>\n".
std::string version_text(std::string_view program_name);

// Handles a command line the usual way: "--help" (after a command: the
// command's help) or "--version" print to
// `out` and give exit code 0; a usage error prints
// "<name>: <message>\nTry '<name> --help' for more information.\n" to `err`
// and gives exit code 2. Otherwise stores the parsed arguments in `parsed`
// and returns nullopt: the program goes on. Reads nothing but `argv`.
std::optional<int> handle_command_line(const ProgramSpec& spec, int argc, const char* const* argv,
                                       Arguments& parsed, std::string& out, std::string& err);

// The options of every program: --workdir, --help, --version.
std::vector<Option> common_options();

// Exit code of a command line that cannot be run.
inline constexpr int kUsageExitCode = 2;

}  // namespace tarsel::app
