#pragma once
// The working folder both programs talk in, and its first run. No Qt.
//
// The folder is, in this order:
//   1. the one named by --workdir, else by $TARSEL_HOME;
//   2. the current folder when it holds Base/ (an existing installation);
//   3. the per-user folder, user_data_home()/tarsel/work
//      (~/.local/share/tarsel/work).
// A named or per-user folder that is missing or empty is filled with the
// default data (Base/, Sound/, ReadMe.Txt): the copy is made in a temporary
// folder beside it and renamed into place once whole, so an interrupted
// first run never leaves a folder that looks complete. A folder that has
// anything in it is used as it is: nothing in it is ever overwritten.
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tarsel::app {

// The working folder cannot be found, made or filled. what() says which
// folder and why.
class WorkFolderError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// user_data_home()/tarsel/work.
std::filesystem::path per_user_work_folder();

// Where the default data is looked for, in order: ../share/tarsel/data next to
// the running program, then the source tree's data/ (for a program run from
// its build tree).
std::vector<std::filesystem::path> default_data_candidates();

// The first candidate that holds Base/ and Sound/; throws WorkFolderError
// naming every place looked at when there is none.
std::filesystem::path find_default_data();

// Fills `folder` from `data` when it is missing or empty; leaves it alone
// otherwise. Returns true when it was filled by this call.
bool seed_work_folder(const std::filesystem::path& folder, const std::filesystem::path& data);

// Chooses the working folder (`workdir_option` is the value of --workdir),
// fills it on first use and returns its absolute path. The caller makes it
// the current folder. Throws WorkFolderError.
std::filesystem::path prepare_work_folder(const std::optional<std::string>& workdir_option);

}  // namespace tarsel::app
