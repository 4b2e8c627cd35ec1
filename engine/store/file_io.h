#pragma once
// Whole-file reads and crash-safe whole-file writes, through the file system
// of an engine context (file_system.h).
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "engine/store/file_system.h"

struct stat;

namespace tarsel {

class EngineContext;

// The stamp of a file from what stat() or fstat() told of it.
FileStamp stamp_of(const struct stat& st);

// Reads the whole file named by a program path. Throws FileError
// "Cannot open file <program_path>" when it is missing, a folder or unreadable.
std::string read_file(const EngineContext& context, std::string_view program_path);

// Replaces the file named by a program path with `bytes`, all or nothing
// (see PosixFileSystem for how). On any failure the old file is left as it
// was and FileError "Cannot create file <program_path>" is thrown.
void write_file(const EngineContext& context, std::string_view program_path, std::string_view bytes);

// The stamp of a regular file (symbolic links followed); nullopt when it
// cannot be opened for reading or is no regular file.
inline std::optional<FileStamp> file_stamp(const FileSystem& files, const std::filesystem::path& path)
{
    return files.stamp(path);
}

// read_file() for a path that EngineContext::resolve() already gave. When `stamp` is
// given it receives the file's stamp if the file did not change while it was
// read, and nullopt otherwise.
std::string read_file(const FileSystem& files, std::string_view program_path,
                      const std::filesystem::path& resolved, std::optional<FileStamp>* stamp);

// read_file() in pieces of up to a megabyte, handed to `consume` in order;
// the piece's memory is reused, so `consume` must copy what it keeps.
// `stamp` as for read_file().
inline void read_file_pieces(const FileSystem& files, std::string_view program_path,
                             const std::filesystem::path& resolved, const ByteSink& consume,
                             std::optional<FileStamp>* stamp)
{
    files.read(program_path, resolved, consume, stamp);
}

// write_file() for a path that EngineContext::resolve() already gave, with the bytes
// handed to the sink in pieces by `produce`. When `stamp` is given it
// receives the new file's stamp as it stands after the rename.
inline void write_file(FileSystem& files, std::string_view program_path,
                       const std::filesystem::path& resolved, const ByteProducer& produce, FileStamp* stamp)
{
    files.write(program_path, resolved, produce, stamp);
}

}  // namespace tarsel
