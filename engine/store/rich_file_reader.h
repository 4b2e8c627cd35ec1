#pragma once
// Reads a rich-text file into a line table: an RTF document is decoded into
// one text block (a large one in two halves at the same time when there is
// a second core), anything else is split as plain text (Windows-1251, or
// UTF-8 after a byte-order mark).
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "engine/store/file_io.h"
#include "engine/store/file_reader.h"
#include "engine/text/line_table.h"

namespace tarsel {

struct RichReadOptions {
    std::size_t piece = std::size_t{1} << 20;            // bytes read at a time (at most 1 MB)
    std::uint64_t halves_from = std::uint64_t{4} << 20;  // RTF of this size or more is read in halves
};

// What a read did.
struct RichReadReport {
    bool in_halves = false;  // the second half was read at the same time, and used
};

// The lines of the file that EngineContext::resolve() gave for
// `program_path`, read from `files` (in halves only where it offers
// FileSystem::open_reader()). `stamp`, when given, receives the file's stamp
// if the file did not change while it was read, and nullopt otherwise.
// Throws FileError "Cannot open file <program_path>".
LineTable read_rich_file(const FileSystem& files, std::string_view program_path,
                         const std::filesystem::path& resolved, std::optional<FileStamp>* stamp,
                         const RichReadOptions& options = {}, RichReadReport* report = nullptr);
// The same from a file already opened (it may be read on any one thread).
LineTable read_rich_file(const FileReader& file, std::optional<FileStamp>* stamp,
                         const RichReadOptions& options = {}, RichReadReport* report = nullptr);

}  // namespace tarsel
