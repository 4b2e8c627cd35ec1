#pragma once
// Program file names are Windows-style ("Base\\Words.Dat", "D:\\Txt.Dat").
// They are resolved against a working folder with "\\" or "/" as the
// separator, and each component is matched without regard to case, so that
// an existing file is found (and saved) under its own spelling.
#include <filesystem>
#include <string_view>

#include "engine/store/file_system.h"

namespace tarsel {

// Folder that holds one sub-folder per drive letter: $XDG_DATA_HOME/tarsel/drives
// (or ~/.local/share/tarsel/drives).
std::filesystem::path default_drive_root();

// The user's data folder: $XDG_DATA_HOME when it is an absolute path, else
// ~/.local/share (the home folder from $HOME, else from the password file;
// the system's temporary folder when there is none).
std::filesystem::path user_data_home();

// Where the program's paths point: relative ones into a working folder,
// drive-letter ones into a folder per drive below a drive root, all in one
// file system.
class ProgramPaths {
public:
    // Both folders are made absolute (against the current directory) here,
    // so that a later change of the current directory does not move them.
    // `files` must outlive the paths.
    ProgramPaths(std::filesystem::path working_folder, std::filesystem::path drive_root,
                 FileSystem& files = posix_file_system());

    const std::filesystem::path& working_folder() const { return working_folder_; }
    const std::filesystem::path& drive_root() const { return drive_root_; }
    // The file system the paths point into.
    FileSystem& files() const { return *files_; }

    // Maps a program path (Windows-1251 bytes) to a path of this file system.
    // - "Base\\Words.dat", "base/WORDS.DAT": below the working folder; every
    //   existing component is matched case-insensitively (ASCII and Cyrillic
    //   letters), missing components keep the given spelling.
    // - "X:\\dir\\file": drive X maps to the folder drive_root()/x, with the
    //   same case-insensitive matching below it.
    // - "/abs/path": an ordinary absolute path of this system, matched the
    //   same way.
    // - "": an empty path, which names no file.
    std::filesystem::path resolve(std::string_view program_path) const;

    // Creates the folder of a drive-letter path when it lies directly in a
    // drive's folder that does not exist yet ("D:\\Txt.Dat" -> .../drives/d).
    void ensure_drive_folder(std::string_view program_path) const;

private:
    std::filesystem::path working_folder_;
    std::filesystem::path drive_root_;
    FileSystem* files_;
};

}  // namespace tarsel
