// tarsel-console train: reads every transcript first, then learns them in
// one run over the files loaded once.
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>

#include "app/console_commands.h"
#include "app/programs.h"
#include "engine/store/engine_context.h"
#include "engine/text/cp1251.h"
#include "engine/training/training.h"

namespace tarsel::app {

namespace {

using SteadyClock = std::chrono::steady_clock;

// report_problems() prints this many problems of a file one by one and counts the rest in a single
// line.
constexpr std::size_t kProblemsShownPerFile = 10;

std::string lower_ascii(std::string s)
{
    for (char& c : s)
        c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
    return s;
}

// Matches case-insensitively, so "UTF-8" and "Windows-1251" are accepted too.
std::optional<TextEncoding> encoding_named(const std::string& name)
{
    const std::string n = lower_ascii(name);
    if (n == "utf-8" || n == "utf8")
        return TextEncoding::Utf8;
    if (n == "cp1251" || n == "windows-1251")
        return TextEncoding::Cp1251;
    return std::nullopt;
}

// Accepts only 1 to 18 decimal digits: 18 digits stay within what std::stoull can return, so it
// cannot throw here, and "0" gives nullopt.
std::optional<std::size_t> count_named(const std::string& text)
{
    if (text.empty() || text.size() > 18 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    const std::size_t n = std::stoull(text);
    return n == 0 ? std::nullopt : std::optional<std::size_t>(n);
}

// Rounds to whole seconds: 125.4 gives 125, printed as "2:05".
std::string minutes_seconds(double seconds)
{
    const long long s = std::llround(seconds);
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%lld:%02lld", s / 60, s % 60);
    return buffer;
}

// The progress bar: one line on a terminal, redrawn at most ten times a
// second, wiped at the end.
class ProgressBar {
public:
    // total_ is at least 1, so the percentage and bar divisions never divide by zero.
    ProgressBar(std::size_t total_lines, bool shown)
        : total_(std::max<std::size_t>(total_lines, 1)), shown_(shown), start_(SteadyClock::now())
    {
    }

    void update(const TrainingCounts& counts)
    {
        if (!shown_)
            return;
        const auto now = SteadyClock::now();
        // Redraws at most every 100 ms, but always once lines reach the total, so the final state
        // is drawn.
        if (drawn_ && now - last_ < std::chrono::milliseconds(100) && counts.lines < total_)
            return;
        last_ = now;
        drawn_ = true;

        const double elapsed = std::chrono::duration<double>(now - start_).count();
        const double rate = elapsed > 0 ? static_cast<double>(counts.lines) / elapsed : 0;
        const std::size_t done = std::min(counts.lines, total_);
        constexpr std::size_t kWidth = 20;
        // With 50 of 200 lines done: 50*20/200 = 5 '#' and 15 '-', and 50*100/200 = 25%.
        const std::size_t filled = done * kWidth / total_;
        std::ostringstream line;
        line << '[' << std::string(filled, '#') << std::string(kWidth - filled, '-') << "] "
             << done * 100 / total_ << "% " << done << '/' << total_ << " lines, " << counts.pairs_learned
             << " pairs learned, " << static_cast<long long>(rate) << " lines/s";
        // The time left is the remaining lines at the current rate; once done equals the total,
        // "saving" is shown instead.
        if (rate > 0 && done < total_)
            line << ", " << minutes_seconds(static_cast<double>(total_ - done) / rate) << " left";
        else if (done == total_)
            line << ", saving";
        std::string text = line.str();
        // Cut to one less than the terminal width so the line never wraps, which would break the
        // carriage-return redraw; when the width is unknown (0) nothing is cut.
        if (const std::size_t columns = terminal_columns(); columns > 1 && text.size() >= columns)
            text.resize(columns - 1);
        // The carriage return goes back to the line start, and ESC [K erases whatever a longer
        // earlier line left after the text.
        std::cerr << '\r' << text << "\x1b[K" << std::flush;
    }

    // Erases the bar so that the messages and summary that follow start on a clean line.
    void clear()
    {
        if (drawn_)
            std::cerr << "\r\x1b[K" << std::flush;
        drawn_ = false;
    }

private:
    static std::size_t terminal_columns()
    {
        winsize ws{};
        return ::ioctl(STDERR_FILENO, TIOCGWINSZ, &ws) == 0 ? ws.ws_col : 0;
    }

    std::size_t total_;
    bool shown_;
    bool drawn_ = false;
    SteadyClock::time_point start_;
    SteadyClock::time_point last_;
};

// Prints the problems of one file, the first few of them line by line.
std::size_t report_problems(const std::string& file, const Transcript& transcript)
{
    // Returns the sum of every problem's skipped value, over all problems and not only the printed
    // ones.
    std::size_t skipped = 0;
    std::size_t shown = 0;
    for (const TranscriptProblem& p : transcript.problems) {
        skipped += p.skipped;
        if (shown++ < kProblemsShownPerFile)
            console::note(console::input_excerpt(file) + ':' + std::to_string(p.line) + ": " + p.message);
    }
    // shown counts every problem: with 13 problems, 10 are printed and then "3 more lines with
    // problems".
    if (shown > kProblemsShownPerFile)
        console::note(console::input_excerpt(file) + ": " +
                      console::counted(shown - kProblemsShownPerFile, "more line", "with problems"));
    return skipped;
}

}  // namespace

namespace console {

// "-" reads standard input; a file is read in binary mode so its bytes reach the transcript
// readers unchanged.
std::string read_input(const std::string& name)
{
    std::ostringstream bytes;
    if (name == "-") {
        bytes << std::cin.rdbuf();
        if (std::cin.bad())
            throw std::runtime_error("cannot read standard input");
        return bytes.str();
    }
    std::ifstream in(name, std::ios::binary);
    // The file name is shortened by input_excerpt() before it goes into the message.
    if (!in)
        throw std::runtime_error("cannot read " + input_excerpt(name) + ": " + std::strerror(errno));
    bytes << in.rdbuf();
    if (in.bad())
        throw std::runtime_error("cannot read " + input_excerpt(name) + ": " + std::strerror(errno));
    return bytes.str();
}

std::string shown_path(std::string_view program_path)
{
    std::string s(program_path);
    std::replace(s.begin(), s.end(), '\\', '/');
    return s;
}

// Adds a plain s when n is not 1: (0, "line") gives "0 lines", and (1, "pair", "read") gives "1
// pair read".
std::string counted(std::size_t n, std::string_view noun, std::string_view rest)
{
    std::string out = std::to_string(n) + " " + std::string(noun);
    if (n != 1)
        out += 's';
    if (!rest.empty())
        out.append(" ").append(rest);
    return out;
}

}  // namespace console

// Returns an empty string when the command line is usable. run_train() calls value() on the parsed
// encoding and checkpoint, relying on the checks here.
std::string command_usage_problem(const Arguments& args)
{
    const std::string& command = args.command();
    if (command == "train") {
        if (args.positionals().empty())
            return "train needs at least one FILE";
        if (const auto e = args.value("encoding"); e && !encoding_named(*e))
            return "unknown encoding '" + *e + "' (utf-8 or cp1251)";
        if (const auto n = args.value("checkpoint"); n && !count_named(*n))
            return "--checkpoint needs a whole number above 0, not '" + *n + "'";
    } else if (command == "export") {
        const auto format = args.value("format");
        if (format && *format != "json" && *format != "tsv")
            return "unknown format '" + *format + "' (json or tsv)";
        // An absent format compares unequal to "tsv", so --all without --format is accepted.
        if (format == "tsv" && args.has("all"))
            return "--all needs the json format";
    } else if (command == "import") {
        if (args.positionals().empty())
            return "import needs a FILE";
        if (args.has("merge") && args.has("replace"))
            return "--merge and --replace exclude each other";
    }
    return {};
}

// Any command other than train, export and import runs run_stats().
int run_command(EngineContext& context, const Arguments& args)
{
    const std::string& command = args.command();
    if (command == "train")
        return run_train(context, args);
    if (command == "export")
        return run_export(context, args);
    if (command == "import")
        return run_import(context, args);
    return run_stats(context, args);
}

int run_train(EngineContext& context, const Arguments& args)
{
    // Without --encoding the transcripts are read as UTF-8.
    const TextEncoding encoding = encoding_named(args.value("encoding").value_or("utf-8")).value();
    TrainingOptions options;
    if (const auto n = args.value("checkpoint"))
        options.checkpoint = count_named(*n).value();

    // Every transcript is read before the first file is loaded: a file that
    // cannot be read stops the run before anything is written.
    std::vector<Transcript> transcripts;
    std::size_t phrases = 0;
    std::size_t skipped = 0;
    std::size_t replaced = 0;
    for (const std::string& file : args.positionals()) {
        std::string bytes;
        try {
            bytes = console::read_input(file);
        } catch (const std::exception& e) {
            console::error(std::string(e.what()) + "; nothing was learned");
            return kExitFailure;
        }
        // Each file is passed with its bytes to is_conversation_log(); a file it rejects is read
        // as a plain transcript in the chosen encoding.
        Transcript t = is_conversation_log(file, bytes) ? read_conversation_log(bytes)
                                                        : read_plain_transcript(bytes, encoding);
        skipped += report_problems(file, t);
        // Problems whose skipped is false count as lines with replaced characters: 5 problems with
        // 2 skipped add 3.
        replaced += t.problems.size() -
            static_cast<std::size_t>(std::count_if(t.problems.begin(), t.problems.end(),
                                                   [](const TranscriptProblem& p) { return p.skipped; }));
        phrases += t.phrases;
        transcripts.push_back(std::move(t));
    }
    // Checked before train(), so nothing is written when no file holds a phrase.
    if (phrases == 0) {
        console::error("no phrase to learn in the given files; nothing was written");
        return kExitFailure;
    }

    // The bar measures against the phrase count of all files and is shown only when standard error
    // is a terminal.
    ProgressBar bar(phrases, ::isatty(STDERR_FILENO) == 1);
    // The callback holds bar by reference; bar lives until this function returns, past train().
    options.progress = [&bar](const TrainingCounts& counts) { bar.update(counts); };
    TrainingCounts counts;
    try {
        counts = train(context, transcripts, options);
    } catch (const std::exception& e) {
        // The bar is wiped first so the error does not land on the progress line.
        bar.clear();
        console::failure(e);
        return kExitFailure;
    }
    bar.clear();

    using console::counted;
    // The file count is the number of command-line FILE arguments, while the other counts come
    // from train().
    std::string summary = "Read " + counted(counts.lines, "line") + " in " +
        counted(args.positionals().size(), "file") + ": " + counted(counts.pairs_read, "pair", "read") +
        ", " + counted(counts.pairs_learned, "pair", "learned") + ", " +
        counted(counts.new_patterns, "new pattern") + ", " + counted(counts.pool_lines, "pool line", "added");
    // The skipped and replaced clauses appear only when nonzero.
    if (skipped > 0)
        summary += "; " + counted(skipped, "line", "skipped");
    if (replaced > 0)
        summary += "; " + counted(replaced, "line", "with characters replaced");
    // Goes through the output buffer, so a failed write to standard output throws OutputError here
    // or at a later flush.
    console::summary(summary + '.');
    return kExitOk;
}

}  // namespace tarsel::app
