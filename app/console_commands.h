#pragma once
// The commands of tarsel-console besides the conversation: train, export,
// import and stats (app/programs.cpp has their options and help).
#include <cstddef>
#include <string>
#include <string_view>

#include "app/command_line.h"
#include "app/console_output.h"

namespace tarsel {
class EngineContext;
}

namespace tarsel::app {

// Checks the values of the command's options and its arguments before
// anything is read or written: "" when they are fine, else the message of a
// usage error.
std::string command_usage_problem(const Arguments& args);

// Runs the command in the working folder; returns the exit status.
int run_command(EngineContext& context, const Arguments& args);

int run_train(EngineContext& context, const Arguments& args);
int run_export(EngineContext& context, const Arguments& args);
int run_import(EngineContext& context, const Arguments& args);
int run_stats(EngineContext& context, const Arguments& args);

// Shared by the commands.
namespace console {

// The whole of a file named on the command line ("-": standard input).
// Throws std::runtime_error "cannot read FILE: REASON".
std::string read_input(const std::string& name);

// A program path as the user sees it: "Base\\Words.Dat" -> "Base/Words.Dat".
std::string shown_path(std::string_view program_path);

// "1 line", "2 lines": the count and the noun, with "s" unless the count is 1.
std::string counted(std::size_t n, std::string_view noun, std::string_view rest = "");

}  // namespace console
}  // namespace tarsel::app
