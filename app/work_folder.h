#pragma once
// The working folder both programs talk in, and its first run. No Qt.
//
// The folder is, in this order:
//   1. the one named by --workdir, else by $TARSEL_HOME;
//   2. the current folder when it holds Base/ (an existing installation);
//   3. the per-user folder, user_data_home()/tarsel/work
//      (~/.local/share/tarsel/work).
// A named or per-user folder that is missing or empty is filled with the
// default data (Base/, Sound/, ReadMe.Txt) in place: a missing folder is made
// first, an existing one keeps its mode and owner (a mount point works as
// well). The data is copied into a hidden folder inside it and moved in entry
// by entry, Base/ last, under a lock on the folder: an interrupted first run
// never leaves a folder that looks complete (the next start completes it),
// and of several first runs at once one fills the folder while the others
// wait for it. A folder that has anything else in it is used as it is:
// nothing in it is ever overwritten. The per-user folder is made inside the
// home folder, never the home folder itself.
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

// Fills `folder` from `data` when it is missing or empty (or holds what a
// first run that was cut short left); leaves it alone otherwise. Returns true
// when it was filled by this call. Messages name `folder`, never the copy
// inside it.
bool seed_work_folder(const std::filesystem::path& folder, const std::filesystem::path& data);

// Chooses the working folder (`workdir_option` is the value of --workdir),
// fills it on first use and returns its absolute path. The caller makes it
// the current folder. Throws WorkFolderError.
std::filesystem::path prepare_work_folder(const std::optional<std::string>& workdir_option);

}  // namespace tarsel::app
