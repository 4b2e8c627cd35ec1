/*
 * Collects standard output in one process-wide buffer and writes it with raw write() calls. The
 * first failure is remembered, so every later print() or flush_output() throws the same
 * OutputError. Messages for standard error and summaries for standard output are first cut to a
 * bounded length by excerpt() and then escaped by show_message_text(), so each stays a single
 * line.
 */
#include "app/console_output.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <optional>

#include "app/terminal_text.h"
#include "engine/store/errors.h"
#include "engine/text/cp1251.h"

namespace tarsel::app::console {

namespace {

// Long enough for a path of some depth; a million-digit number is not.
constexpr std::size_t kQuotedChars = 80;
// A whole message line, for text that the engine or a library composed.
constexpr std::size_t kMessageChars = 400;
// print() writes the buffer out once it holds this many bytes; a single larger append is written
// whole.
constexpr std::size_t kBufferSize = 64 * 1024;

// Standard output of the process: one buffer, and the failure that ended it.
struct StandardOutput {
    std::string buffer;
    std::optional<std::string> failed;
};

StandardOutput& standard_output()
{
    static StandardOutput out;
    return out;
}

// Loops because write() may take only part of the bytes: EINTR retries, and a zero return is
// reported as EIO. On failure the buffer is dropped and the message is kept in failed before the
// throw.
void write_out(StandardOutput& out)
{
    std::string_view rest = out.buffer;
    while (!rest.empty()) {
        const ssize_t n = ::write(STDOUT_FILENO, rest.data(), rest.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            out.failed = std::string("cannot write standard output: ") + std::strerror(n < 0 ? errno : EIO);
            out.buffer.clear();
            throw OutputError(*out.failed);
        }
        rest.remove_prefix(static_cast<std::size_t>(n));
    }
    out.buffer.clear();
}

// Cuts before escaping, so an escape such as ^J is never split, though the escaped line may be
// longer than 400 characters.
std::string message_line(std::string_view text)
{
    return show_message_text(excerpt(text, kMessageChars));
}

}  // namespace

void print(std::string_view bytes)
{
    StandardOutput& out = standard_output();
    if (out.failed)
        throw OutputError(*out.failed);
    out.buffer.append(bytes);
    if (out.buffer.size() >= kBufferSize)
        write_out(out);
}

void flush_output()
{
    StandardOutput& out = standard_output();
    if (out.failed)
        throw OutputError(*out.failed);
    write_out(out);
}

bool output_is_terminal()
{
    static const bool terminal = ::isatty(STDOUT_FILENO) == 1;
    return terminal;
}

std::string input_excerpt(std::string_view bytes)
{
    return excerpt(bytes, kQuotedChars);
}

void error(std::string_view message)
{
    note(std::string("tarsel-console: ").append(message));
}

void failure(const std::exception& e)
{
    error(cp1251_to_utf8(message_box_text(e.what())));
}

void note(std::string_view line)
{
    std::cerr << message_line(line) << std::endl;
}

void summary(std::string_view line)
{
    print(message_line(line) + "\n");
}

}  // namespace tarsel::app::console
