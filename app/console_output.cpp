#include "app/console_output.h"

#include <unistd.h>

#include <iostream>

#include "app/terminal_text.h"
#include "engine/store/errors.h"
#include "engine/text/cp1251.h"

namespace tarsel::app::console {

namespace {

// Long enough for a path of some depth; a million-digit number is not.
constexpr std::size_t kQuotedChars = 80;
// A whole message line, for text that the engine or a library composed.
constexpr std::size_t kMessageChars = 400;
std::string message_line(std::string_view text)
{
    return show_message_text(excerpt(text, kMessageChars));
}

}  // namespace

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
    note(cp1251_to_utf8(message_box_text(e.what())));
}

void note(std::string_view line)
{
    std::cerr << message_line(line) << std::endl;
}

void summary(std::string_view line)
{
    std::cout << message_line(line) << '\n';
}

}  // namespace tarsel::app::console
