#pragma once
// The command lines of the two programs: their options, --help texts and
// exit codes. The man pages describe the same options.
#include "app/command_line.h"

namespace tarsel::app {

// tarsel: the window program.
const ProgramSpec& window_program();

// tarsel-console: the terminal front end. Subcommands go into its `commands`.
const ProgramSpec& console_program();

// Exit codes of tarsel-console.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;  // a data file or the working folder failed

}  // namespace tarsel::app
