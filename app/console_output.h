#pragma once
// What tarsel-console prints, in one place. Standard output goes through one
// buffer whose every write is checked: the first that fails raises
// OutputError ("cannot write standard output: No space left on device"),
// which the program reports with exit status 1 instead of a silent success.
// Messages (errors, warnings,
// summaries) may quote untrusted input (file names, document keys and
// values, transcript lines): each line is cut to a bounded length and its
// control characters are escaped, so that no input can drive the terminal or
// flood a log. Standard error is read by people and logs alike: it is
// escaped whether or not it is a terminal.
#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tarsel::app::console {

class OutputError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Appends to standard output; the buffer is written out when it is full and
// by flush_output(). Throws OutputError when a write fails (and at every
// later call).
void print(std::string_view bytes);
// Writes out what the buffer holds. Throws OutputError.
void flush_output();

// Whether standard output is a terminal.
bool output_is_terminal();

// A piece of untrusted input as a message quotes it: at most a short excerpt.
std::string input_excerpt(std::string_view bytes);

// "tarsel-console: <message>" on standard error.
void error(std::string_view message);
// error() of a failure that the engine or a library reported: the text of
// the error box ("tarsel-console: Cannot open file Base\Words.Dat.").
void failure(const std::exception& e);
// A message line of its own on standard error ("chats.txt:3: ...").
void note(std::string_view line);
// A message line on standard output (a command's summary); print().
void summary(std::string_view line);

}  // namespace tarsel::app::console
