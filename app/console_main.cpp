// Terminal front end: one Say turn per line of standard input (UTF-8), one
// reply per line of standard output, in the working folder that both programs
// choose (app/work_folder.h). A farewell or the end of input writes the
// conversation log and ends. The commands train, export, import and stats
// (app/console_commands.h) teach the bot from transcripts and take what it
// knows out as text. `tarsel-console --help` lists the options.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <locale>
#include <sstream>
#include <stdexcept>
#include <string>

#include "app/console_commands.h"
#include "app/console_output.h"
#include "app/programs.h"
#include "app/terminal_text.h"
#include "app/work_folder.h"
#include "engine/dialogue/conversation_log.h"
#include "engine/dialogue/dialogue.h"
#include "engine/dialogue/random.h"
#include "engine/store/engine_context.h"
#include "engine/store/errors.h"
#include "engine/store/line_list.h"
#include "engine/text/cp1251.h"
#include "engine/version.h"

namespace {

constexpr std::size_t kInputLimit = 255;  // the input line's length limit

// Cpu\User mode with a dialogue view of its own, so that the repeat rule sees
// the previous user line as in the window.
class ConsoleHost : public tarsel::DialogueHost {
public:
    void set_input(std::string text) { input_ = std::move(text); }
    bool farewell() const { return farewell_; }
    const std::string& last_reply() const { return reply_; }

    bool cpu_cpu_mode() const override { return false; }
    std::string input_text() const override { return input_; }
    std::string previous_line() const override
    {
        const auto n = static_cast<std::ptrdiff_t>(view_.count());
        return view_.line(n - 2);
    }
    std::string exchange_path() const override { return tarsel::files::kExchangeRead; }

    void play(tarsel::Cue) override {}
    void add_user_line(const std::string& shown_phrase) override { view_.add(shown_phrase); }
    void add_reply_line(const std::string& reply) override
    {
        view_.add(reply);
        reply_ = reply;
    }
    void add_idle_remark(const std::string& remark) override { view_.add(remark); }
    void clear_input() override { input_.clear(); }
    void start_farewell() override { farewell_ = true; }

private:
    tarsel::LineList view_;
    std::string input_;
    std::string reply_;
    bool farewell_ = false;
};

std::string format_now(const char* format, const std::locale& locale, const std::tm& now)
{
    std::ostringstream out;
    out.imbue(locale);
    out << std::put_time(&now, format);
    return out.str();
}

namespace console = tarsel::app::console;

// Text for standard output: as stored, or with control characters made
// visible when the output is a terminal (unless --raw). Throws
// console::OutputError.
class Output {
public:
    explicit Output(bool raw) : escape_(!raw && console::output_is_terminal()) {}
    void line(const std::string& cp1251) const
    {
        const std::string utf8 = tarsel::cp1251_to_utf8(cp1251);
        console::print(escape_ ? tarsel::app::show_controls(utf8) : utf8);
        console::print("\n");
    }

private:
    bool escape_;
};

// Writes the conversation log; returns the exit code.
int exit_with_log(tarsel::EngineContext& context, const tarsel::LineList& transcript)
{
    std::locale locale = std::locale::classic();
    try {
        locale = std::locale("");
    } catch (const std::runtime_error&) {
        // The environment names a locale this system does not have.
        console::error("unknown locale in the environment; the log takes the C locale's date and "
                       "time formats");
    }
    const std::time_t t = std::time(nullptr);
    std::tm now{};
    localtime_r(&t, &now);
    const std::string date = tarsel::utf8_to_cp1251(format_now("%x", locale, now));
    std::string time = tarsel::utf8_to_cp1251(format_now("%X", locale, now));
    if (time.empty())
        time = format_now("%H:%M:%S", std::locale::classic(), now);

    try {
        tarsel::append_conversation_log(context, date, time, transcript);
    } catch (const std::exception& error) {
        console::failure(error);
        return tarsel::app::kExitFailure;
    }
    return tarsel::app::kExitOk;
}

int print_log(tarsel::EngineContext& context, const Output& output)
{
    tarsel::LineList log;
    try {
        log.load_rich(context, tarsel::files::kLog);
    } catch (const std::exception& error) {
        console::failure(error);
        return tarsel::app::kExitFailure;
    }
    for (const std::string& line : log.lines())
        output.line(line);
    return tarsel::app::kExitOk;
}

int converse(tarsel::EngineContext& context, const Output& output, bool write_log, bool prompt)
{
    tarsel::Random random;
    tarsel::Dialogue dialogue(context, random);
    ConsoleHost host;

    if (prompt) {
        console::note("Tarsel " TARSEL_VERSION " in " + context.working_folder().string());
        console::note("Type a phrase and press Enter; a farewell or Ctrl+D ends the conversation.");
    }
    std::string line;
    for (;;) {
        if (prompt)
            std::cerr << "> " << std::flush;
        if (!std::getline(std::cin, line))
            break;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::string phrase = tarsel::utf8_to_cp1251(line);
        if (phrase.size() > kInputLimit)
            phrase.resize(kInputLimit);
        if (phrase.empty())
            continue;

        host.set_input(std::move(phrase));
        try {
            dialogue.say(host);
        } catch (const std::exception& error) {
            console::failure(error);
            continue;
        }
        try {
            output.line(host.last_reply());
            console::flush_output();
        } catch (const console::OutputError&) {
            // Nobody sees the replies: the conversation ends here, logged as
            // far as it went; main() reports the failure.
            break;
        }
        if (host.farewell())
            break;
    }
    if (prompt && !std::cin)
        std::cerr << std::endl;  // the line after the prompt that Ctrl+D ended
    return write_log ? exit_with_log(context, dialogue.transcript()) : tarsel::app::kExitOk;
}

int run(int argc, char* argv[])
{
    tarsel::app::Arguments args;
    std::string out;
    std::string err;
    if (const auto code =
            tarsel::app::handle_command_line(tarsel::app::console_program(), argc, argv, args, out, err)) {
        console::print(out);
        for (std::size_t start = 0; start < err.size();) {
            const std::size_t end = std::min(err.find('\n', start), err.size());
            console::note(std::string_view(err).substr(start, end - start));
            start = end + 1;
        }
        return *code;
    }

    if (!args.command().empty()) {
        if (const std::string problem = tarsel::app::command_usage_problem(args); !problem.empty()) {
            console::error(problem);
            console::note("Try 'tarsel-console " + args.command() + " --help' for more information.");
            return tarsel::app::kUsageExitCode;
        }
    }

    std::filesystem::path folder;
    try {
        folder = tarsel::app::prepare_work_folder(args.value("workdir"));
    } catch (const std::exception& error) {
        console::error(error.what());
        return tarsel::app::kExitFailure;
    }
    tarsel::EngineContext context(folder);
    if (!args.command().empty())
        return tarsel::app::run_command(context, args);

    const Output output(args.has("raw"));
    if (args.has("print-log"))
        return print_log(context, output);
    const bool prompt = !args.has("quiet") && ::isatty(STDIN_FILENO);
    return converse(context, output, args.flag("log", true), prompt);
}

}  // namespace

int main(int argc, char* argv[])
{
    // Every write to standard output is checked, the last one included.
    int code = tarsel::app::kExitFailure;
    try {
        code = run(argc, argv);
        console::flush_output();
    } catch (const console::OutputError& error) {
        console::error(error.what());
        return tarsel::app::kExitFailure;
    }
    return code;
}
