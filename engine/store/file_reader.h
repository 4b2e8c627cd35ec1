#pragma once
// A data file opened for reading in pieces, at any offset and from more
// than one thread at a time, that tells afterwards whether it changed while
// it was read (the stamp of file_io.h).
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "engine/store/file_io.h"

namespace tarsel {

class FileReader {
public:
    // Opens the file that EngineContext::resolve() gave for `program_path`.
    // Throws FileError "Cannot open file <program_path>" when it is missing,
    // no regular file or unreadable.
    FileReader(std::string_view program_path, const std::filesystem::path& resolved);
    FileReader(const FileReader&) = delete;
    FileReader& operator=(const FileReader&) = delete;
    ~FileReader();

    // The size when it was opened.
    std::uint64_t size() const { return static_cast<std::uint64_t>(opened_.size); }

    // Reads up to `n` bytes at `offset` into `buffer`; fewer only at the
    // file's end (0 past it). Throws FileError "Cannot open file ...".
    std::size_t read_at(std::uint64_t offset, char* buffer, std::size_t n) const;

    // The stamp the file had when it was opened, provided it still has it
    // and `bytes_read` is its whole size; nullopt otherwise.
    std::optional<FileStamp> stamp_if_unchanged(std::uint64_t bytes_read) const;

private:
    int fd_ = -1;
    std::string program_path_;
    FileStamp opened_;
};

}  // namespace tarsel
