/*
 * Opens a data file by descriptor for reading at any offset and checks afterwards whether it
 * changed while it was read. The base FileSystem offers no reader, while PosixFileSystem builds a
 * FileReader whose constructor opens the file, fstat()s it and records its stamp. read_at() and
 * stamp_if_unchanged() then work on that one descriptor and that recorded stamp.
 */
#include "engine/store/file_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "engine/store/errors.h"

namespace tarsel {

std::unique_ptr<FileReader> FileSystem::open_reader(std::string_view, const std::filesystem::path&) const
{
    return nullptr;
}

std::unique_ptr<FileReader> PosixFileSystem::open_reader(std::string_view program_path,
                                                         const std::filesystem::path& file) const
{
    return std::make_unique<FileReader>(program_path, file);
}

FileReader::FileReader(std::string_view program_path, const std::filesystem::path& resolved)
    : program_path_(program_path)
{
    if (resolved.empty())
        throw_cannot_open(program_path);
    // O_NONBLOCK keeps an open of a FIFO from waiting for a writer; the S_ISREG check below then
    // rejects it.
    fd_ = ::open(resolved.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd_ < 0)
        throw_cannot_open(program_path);
    struct stat st {};
    // The descriptor is closed here because a throwing constructor never runs the destructor.
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd_);
        throw_cannot_open(program_path);
    }
    opened_ = stamp_of(st);
}

FileReader::~FileReader()
{
    ::close(fd_);
}

std::size_t FileReader::read_at(std::uint64_t offset, char* buffer, std::size_t n) const
{
    std::size_t got = 0;
    while (got < n) {
        // pread leaves the shared file offset alone, so threads reading at different offsets do
        // not disturb each other.
        const ssize_t r = ::pread(fd_, buffer + got, n - got, static_cast<off_t>(offset + got));
        if (r < 0) {
            if (errno == EINTR)
                continue;
            throw_cannot_open(program_path_);
        }
        // End of file: the count so far is returned, so it is short only there.
        if (r == 0)
            break;
        got += static_cast<std::size_t>(r);
    }
    return got;
}

std::optional<FileStamp> FileReader::stamp_if_unchanged(std::uint64_t bytes_read) const
{
    struct stat now {};
    // Any stamp difference fails, as does a partial read: opened at 100 bytes with 90 read gives
    // nullopt.
    if (::fstat(fd_, &now) != 0 || !(stamp_of(now) == opened_) ||
        bytes_read != static_cast<std::uint64_t>(opened_.size))
        return std::nullopt;
    return opened_;
}

}  // namespace tarsel
