#include "engine/store/file_io.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/store/engine_context.h"
#include "engine/store/errors.h"

namespace tarsel {
namespace fs = std::filesystem;

FileStamp stamp_of(const struct stat& st)
{
    FileStamp s;
    s.device = static_cast<std::uint64_t>(st.st_dev);
    s.inode = static_cast<std::uint64_t>(st.st_ino);
    s.size = static_cast<std::int64_t>(st.st_size);
    s.mtime_sec = static_cast<std::int64_t>(st.st_mtim.tv_sec);
    s.mtime_nsec = static_cast<std::int64_t>(st.st_mtim.tv_nsec);
    s.ctime_sec = static_cast<std::int64_t>(st.st_ctim.tv_sec);
    s.ctime_nsec = static_cast<std::int64_t>(st.st_ctim.tv_nsec);
    return s;
}

namespace {

// Closes a descriptor when it goes out of scope.
class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    void reset(int fd = -1)
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

bool write_all(int fd, std::string_view bytes)
{
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0)
            return false;
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

// --- Temporary file names ---------------------------------------------------

constexpr std::string_view kTempPrefix = ".~tarsel-";
constexpr std::string_view kTempSuffix = ".tmp";

// The first bytes of a small system file; "" when it cannot be read.
std::string read_small_file(const char* path)
{
    Fd fd(::open(path, O_RDONLY | O_CLOEXEC));
    char buf[128];
    const ssize_t n = fd.valid() ? ::read(fd.get(), buf, sizeof buf) : -1;
    return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

// Names the running system as its processes see it: this boot of this
// machine and this process-id namespace. Writers with the same tag see the
// same process ids, so one can tell whether the other still runs. 0 when it
// cannot be told.
std::uint32_t system_tag()
{
    static const std::uint32_t tag = [] {
        std::string id = read_small_file("/proc/sys/kernel/random/boot_id");
        char ns[128];
        const ssize_t n = ::readlink("/proc/self/ns/pid", ns, sizeof ns);
        if (id.empty() || n <= 0)
            return 0u;
        id.append(ns, static_cast<std::size_t>(n));
        std::uint32_t h = 2166136261u;  // FNV-1a
        for (const char c : id) {
            h ^= static_cast<unsigned char>(c);
            h *= 16777619u;
        }
        return h == 0 ? 1u : h;
    }();
    return tag;
}

// A name for a temporary file that is unlikely to be taken; an existing
// file is never reused (O_EXCL, or EEXIST from linkat). The writer's process
// id and system tag come first, so that a file left behind by a writer that
// was killed can be told apart from one that is still being written:
// ".~tarsel-<pid>-<tag>-<time>-<counter>.tmp", all hexadecimal.
std::string temp_name()
{
    static std::atomic<unsigned> counter{0};
    const auto now =
        static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
    char buf[80];
    std::snprintf(buf, sizeof buf, ".~tarsel-%lx-%x-%llx-%x.tmp", static_cast<unsigned long>(::getpid()),
                  system_tag(), now & 0xFFFFFFFFFFull, counter.fetch_add(1));
    return buf;
}

bool is_hex(std::string_view s)
{
    return !s.empty() && s.size() <= 16 && s.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

struct TempOwner {
    long pid = 0;
    std::uint32_t tag = 0;  // 0: unknown (a name without one)
};

// The writer of a temporary file as temp_name() names them, or as earlier
// versions did (".~tarsel-<pid>-<time>-<counter>.tmp", no system tag);
// nullopt for any other name.
std::optional<TempOwner> temp_owner(std::string_view name)
{
    if (!name.starts_with(kTempPrefix) || !name.ends_with(kTempSuffix))
        return std::nullopt;
    name.remove_prefix(kTempPrefix.size());
    name.remove_suffix(kTempSuffix.size());
    std::string_view parts[4];
    std::size_t count = 0;
    for (;;) {
        if (count == 4)
            return std::nullopt;
        const std::size_t dash = name.find('-');
        parts[count] = name.substr(0, dash);
        if (!is_hex(parts[count++]))
            return std::nullopt;
        if (dash == std::string_view::npos)
            break;
        name.remove_prefix(dash + 1);
    }
    if (count < 3 || parts[0].size() > 8 || (count == 4 && parts[1].size() > 8))
        return std::nullopt;
    TempOwner owner;
    owner.pid = static_cast<long>(std::stoul(std::string(parts[0]), nullptr, 16));
    if (count == 4)
        owner.tag = static_cast<std::uint32_t>(std::stoul(std::string(parts[1]), nullptr, 16));
    return owner;
}

// Temporary files are named only where the file system has no unnamed ones,
// or for the instant between linking an unnamed one and renaming it, so a
// writer killed at the wrong moment can leave one behind. Such a file is
// removed when its writer ran on this system and runs no more. One from
// elsewhere (a folder shared with another machine, a name without a tag) is
// removed when nothing has written to it for a minute and its process id
// runs nothing here; any is removed after an hour untouched. A writer at
// work keeps touching its file, so it never looks stale.
void remove_stale_temps(const fs::path& dir)
{
    constexpr long kForeignWriterAge = 60;   // seconds
    constexpr long kAnyWriterAge = 60 * 60;  // seconds
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    if (ec)
        return;
    const auto own_pid = static_cast<long>(::getpid());
    const std::uint32_t own_tag = system_tag();
    const std::time_t now = std::time(nullptr);
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec)
            return;
        const std::optional<TempOwner> owner = temp_owner(it->path().filename().string());
        if (!owner || owner->pid <= 0)
            continue;
        const bool this_system = own_tag != 0 && owner->tag == own_tag;
        if (this_system && owner->pid == own_pid)
            continue;
        struct stat st {};
        if (::lstat(it->path().c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        const long age = static_cast<long>(now - st.st_mtime);
        const bool pid_gone = ::kill(static_cast<pid_t>(owner->pid), 0) != 0 && errno == ESRCH;
        if ((pid_gone && (this_system || age >= kForeignWriterAge)) || age >= kAnyWriterAge)
            ::unlink(it->path().c_str());
    }
}

// --- The steps of a save ------------------------------------------------------

// The file a save replaces: the resolved path, or, when that is a symbolic
// link, the file the chain of links ends at (which need not exist yet); the
// links are kept. Throws "Cannot create file" for a path that names no file.
fs::path save_target(std::string_view program_path, const fs::path& resolved)
{
    if (resolved.empty() || !resolved.has_filename())
        throw_cannot_create(program_path);
    fs::path target = resolved;
    for (int hops = 0;; ++hops) {
        struct stat st {};
        if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return target;
        std::error_code ec;
        const fs::path link = fs::read_symlink(target, ec);
        if (ec || hops == 40)  // as the system gives up on a loop (ELOOP)
            throw_cannot_create(program_path);
        target = link.is_absolute() ? link : target.parent_path() / link;
        if (!target.has_filename())
            throw_cannot_create(program_path);
    }
}

// The file that the save will replace, if there is one. Throws "Cannot
// create file" where writing it in place would fail: no regular file, a
// file marked read-only (by the mode bits, so that it holds for root as
// well), or one that the running user may not open for writing (renaming
// over a file needs only the folder's permission).
std::optional<struct stat> replaced_file(std::string_view program_path, const fs::path& target)
{
    struct stat old {};
    if (::stat(target.c_str(), &old) != 0) {
        if (errno == ENOENT)
            return std::nullopt;
        throw_cannot_create(program_path);
    }
    if (!S_ISREG(old.st_mode) || (old.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
        throw_cannot_create(program_path);
    if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
        throw_cannot_create(program_path);
    return old;
}

// Unnamed files are named through /proc/self/fd; without it they cannot be.
bool unnamed_files_possible()
{
    static const bool possible = ::access("/proc/self/fd", X_OK) == 0;
    return possible;
}

// The new content's file in the target's folder until it takes the
// target's place: unnamed where the file system allows (nothing is left
// behind whatever ends the save), else under a temporary name that is
// removed again unless the save succeeded.
class TempFile {
public:
    // Creates the file in `dir`. Throws "Cannot create file".
    TempFile(std::string_view program_path, const fs::path& dir, bool try_unnamed) : dir_(dir)
    {
        if (try_unnamed && unnamed_files_possible()) {
            fd_.reset(::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
            if (fd_.valid()) {
                unnamed_ = true;
                return;
            }
            // A file system without unnamed files (or a kernel that does
            // not know the flag) says so with one of these.
            if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
                throw_cannot_create(program_path);
        }
        for (int attempt = 0; attempt < 100 && !fd_.valid(); ++attempt) {
            const fs::path path = dir / temp_name();
            fd_.reset(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
            if (fd_.valid())
                named_ = path;
            else if (errno != EEXIST)
                break;
        }
        if (!fd_.valid())
            throw_cannot_create(program_path);
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    ~TempFile()
    {
        fd_.reset();
        if (!named_.empty())
            ::unlink(named_.c_str());
    }

    int fd() const { return fd_.get(); }

    // Flushes the content to disk and puts the file in the place of
    // `target`: linked under its name when there is no such file yet, else
    // renamed over it. Returns whether all of it succeeded.
    bool commit(const fs::path& target, bool replacing)
    {
        if (::fsync(fd_.get()) != 0)
            return false;
        if (unnamed_) {
            const std::string self = "/proc/self/fd/" + std::to_string(fd_.get());
            if (!replacing) {
                if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW) == 0)
                    return true;
                if (errno != EEXIST)
                    return false;
                // Created by someone else meanwhile: replaced like any file.
            }
            // A file cannot be renamed over another without a name: it gets
            // a temporary one for the moment until the rename.
            if (!link_temporary(self))
                return false;
        }
        if (::rename(named_.c_str(), target.c_str()) != 0)
            return false;
        named_.clear();
        return true;
    }

private:
    bool link_temporary(const std::string& self)
    {
        for (int attempt = 0; attempt < 100; ++attempt) {
            const fs::path path = dir_ / temp_name();
            if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) {
                named_ = path;
                return true;
            }
            if (errno != EEXIST)
                return false;
        }
        return false;
    }

    fs::path dir_;
    Fd fd_;
    bool unnamed_ = false;
    fs::path named_;  // the file's temporary name while it has one
};

// Hands the bytes that `produce` gives to the file. Returns whether every
// write succeeded; after a failed write the rest is not written.
bool write_content(int fd, const ByteProducer& produce)
{
    bool ok = true;
    produce([&](std::string_view piece) {
        if (ok)
            ok = write_all(fd, piece);
    });
    return ok;
}

// Gives the new file the replaced one's permissions, its group where the
// user may set it (a group the user belongs to), and its owner when run as
// root. The owner goes first: changing it clears the set-user-ID and
// set-group-ID bits, which the mode then sets again.
bool keep_mode_and_owner(int fd, const struct stat& old)
{
    if (::geteuid() == 0) {
        [[maybe_unused]] const int ignored = ::fchown(fd, old.st_uid, old.st_gid);
    } else if (old.st_gid != ::getegid()) {
        [[maybe_unused]] const int ignored = ::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
    }
    return ::fchmod(fd, old.st_mode & 07777) == 0;
}

// Makes the rename in `dir` durable. The new content is in place already, so
// a folder that cannot be synced is no failure of the save.
void sync_folder(const fs::path& dir)
{
    Fd dir_fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir_fd.valid())
        ::fsync(dir_fd.get());
}

}  // namespace

// --- PosixFileSystem ----------------------------------------------------------

bool PosixFileSystem::list(const fs::path& folder, const std::function<bool(std::string_view)>& visit) const
{
    std::error_code ec;
    fs::directory_iterator it(folder.empty() ? fs::path(".") : folder, ec);
    if (ec)
        return false;
    for (const fs::directory_iterator end; it != end; it.increment(ec)) {
        if (ec || !visit(it->path().filename().native()))
            break;
    }
    return true;
}

std::optional<FileStamp> PosixFileSystem::stamp(const fs::path& file) const
{
    // Opened rather than stat'ed by name: on a network file system only an
    // open asks the server again, while stat() may answer from attributes
    // the client cached a minute ago.
    Fd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat st {};
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return stamp_of(st);
}

void PosixFileSystem::read(std::string_view program_path, const fs::path& file, const ByteSink& consume,
                           std::optional<FileStamp>* stamp) const
{
    if (stamp)
        stamp->reset();
    if (file.empty())
        throw_cannot_open(program_path);
    Fd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd.valid())
        throw_cannot_open(program_path);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        throw_cannot_open(program_path);

    // One buffer for every read of the thread: touching fresh memory costs
    // more than copying the bytes.
    constexpr std::size_t kPiece = std::size_t{1} << 20;
    thread_local std::unique_ptr<char[]> buffer;
    if (!buffer)
        buffer.reset(new char[kPiece]);
    std::size_t got = 0;
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer.get(), kPiece);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw_cannot_open(program_path);
        }
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
        consume(std::string_view(buffer.get(), static_cast<std::size_t>(n)));
    }

    if (stamp) {
        struct stat after {};
        if (::fstat(fd.get(), &after) == 0 && stamp_of(after) == stamp_of(st) &&
            got == static_cast<std::size_t>(st.st_size))
            *stamp = stamp_of(st);
    }
}

void PosixFileSystem::write(std::string_view program_path, const fs::path& resolved,
                            const ByteProducer& produce, FileStamp* stamp)
{
    const fs::path target = save_target(program_path, resolved);
    const std::optional<struct stat> old = replaced_file(program_path, target);
    fs::path dir = target.parent_path();
    if (dir.empty())
        dir = ".";
    if (swept_.insert(dir.native()).second)
        remove_stale_temps(dir);

    TempFile temp(program_path, dir, temporaries_ == Temporaries::Unnamed);
    bool ok = write_content(temp.fd(), produce);
    if (ok && old)
        ok = keep_mode_and_owner(temp.fd(), *old);
    if (!ok || !temp.commit(target, old.has_value()))
        throw_cannot_create(program_path);
    if (stamp) {
        // The descriptor still names the new file, whatever happens to the
        // name since; the rename changed its change time already.
        struct stat st {};
        *stamp = ::fstat(temp.fd(), &st) == 0 ? stamp_of(st) : FileStamp{};
    }
    sync_folder(dir);
}

void PosixFileSystem::make_folders(const fs::path& folder)
{
    std::error_code ec;
    fs::create_directories(folder, ec);
}

FileSystem& posix_file_system()
{
    static PosixFileSystem files;
    return files;
}

// --- Through an engine context ----------------------------------------------

std::string read_file(const EngineContext& context, std::string_view program_path)
{
    return read_file(context.files(), program_path, context.resolve(program_path), nullptr);
}

std::string read_file(const FileSystem& files, std::string_view program_path, const fs::path& resolved,
                      std::optional<FileStamp>* stamp)
{
    std::string bytes;
    files.read(
        program_path, resolved, [&bytes](std::string_view piece) { bytes.append(piece); }, stamp);
    return bytes;
}

void write_file(const EngineContext& context, std::string_view program_path, std::string_view bytes)
{
    context.files().write(
        program_path, context.resolve(program_path), [bytes](const ByteSink& sink) { sink(bytes); }, nullptr);
}

}  // namespace tarsel
