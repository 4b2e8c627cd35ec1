#include "app/work_folder.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>
#include <system_error>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/store/paths.h"

namespace tarsel::app {
namespace fs = std::filesystem;

namespace {

// The copy that a first run fills the working folder from, made inside it.
constexpr std::string_view kFillPrefix = ".tarsel-fill-";
// What the copy holds, in the order it is moved in: Base/ last, so that a
// folder with Base/ in it is a complete one.
constexpr const char* kDataEntries[] = {"Sound", "ReadMe.Txt", "Base"};

[[noreturn]] void fail(const std::string& what, const fs::path& path, int error)
{
    throw WorkFolderError(what + " " + path.string() + ": " + std::strerror(error));
}

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    // Closes now, reporting the error that close() may give.
    int close()
    {
        const int r = ::close(fd_);
        fd_ = -1;
        return r;
    }

private:
    int fd_;
};

// A failure while the folder is filled: reading the default data (`data`
// names the file), or writing into the folder (`data` empty). Turned into a
// WorkFolderError that names the user's folder, never the copy inside it.
struct CopyFailure {
    int error = 0;
    fs::path data;
};

// Who the copies belong to: the working folder's owner when the program runs
// as root in another user's folder, else whoever runs it.
struct Owner {
    std::optional<std::pair<uid_t, gid_t>> ids;
    void give(int fd) const
    {
        if (ids && ::fchown(fd, ids->first, ids->second) != 0)
            throw CopyFailure{errno, {}};
    }
};

void copy_file(const fs::path& from, int to_folder, const std::string& name, const Owner& owner)
{
    Fd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0)
        throw CopyFailure{errno, from};
    // The user's own copy: writable by the user whatever the installed file's mode.
    Fd out(::openat(to_folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (out.get() < 0)
        throw CopyFailure{errno, {}};
    owner.give(out.get());
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(in.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw CopyFailure{errno, from};
        if (n == 0)
            break;
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(out.get(), buffer + done, static_cast<std::size_t>(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w < 0)
                throw CopyFailure{errno, {}};
            done += w;
        }
    }
    if (::fsync(out.get()) != 0 || out.close() != 0)
        throw CopyFailure{errno, {}};
}

// Copies folders and regular files (a link is copied as what it points to)
// into a new folder `name` of `to_folder`.
void copy_tree(const fs::path& from, int to_folder, const std::string& name, const Owner& owner)
{
    if (::mkdirat(to_folder, name.c_str(), 0777) != 0)
        throw CopyFailure{errno, {}};
    Fd to(::openat(to_folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (to.get() < 0)
        throw CopyFailure{errno, {}};
    owner.give(to.get());
    std::error_code ec;
    for (fs::directory_iterator it(from, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::file_status st = fs::status(it->path(), ec);
        if (ec)
            break;
        const std::string entry = it->path().filename().string();
        if (fs::is_directory(st))
            copy_tree(it->path(), to.get(), entry, owner);
        else if (fs::is_regular_file(st))
            copy_file(it->path(), to.get(), entry, owner);
    }
    if (ec)
        throw CopyFailure{ec.value(), from};
    if (::fsync(to.get()) != 0)
        throw CopyFailure{errno, {}};
}

bool is_fill_copy(std::string_view name)
{
    return name.starts_with(kFillPrefix);
}

// A folder of the user's: in it, nothing but (maybe) fill copies, or it
// shows the content of one.
struct Content {
    std::vector<std::string> copies;  // fill copies
    std::vector<std::string> others;
};

Content content_of(const fs::path& folder)
{
    Content c;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        (is_fill_copy(name) ? c.copies : c.others).push_back(std::move(name));
    }
    if (ec)
        fail("Cannot read the folder", folder, ec.value());
    return c;
}

// Empty, or holding what a fill that was cut short had moved in before
// Base/ besides its copy: the folder is to be filled.
bool wants_filling(const Content& c)
{
    if (c.others.empty())
        return true;
    if (c.copies.empty())
        return false;
    for (const std::string& name : c.others) {
        if (name != kDataEntries[0] && name != kDataEntries[1])
            return false;
    }
    return true;
}

void remove_copies(const fs::path& folder, const std::vector<std::string>& copies)
{
    for (const std::string& name : copies) {
        std::error_code ignored;
        fs::remove_all(folder / name, ignored);
    }
}

// Moves `name` from one folder into another unless the other has it already.
void move_in(int from, int to, const char* name)
{
    if (::renameat2(from, name, to, name, RENAME_NOREPLACE) == 0 || errno == EEXIST)
        return;
    if (errno != EINVAL)
        throw CopyFailure{errno, {}};
    // A file system without RENAME_NOREPLACE; the folder is locked.
    struct stat st {};
    if (::fstatat(to, name, &st, AT_SYMLINK_NOFOLLOW) == 0)
        return;
    if (::renameat(from, name, to, name) != 0)
        throw CopyFailure{errno, {}};
}

std::string random_suffix()
{
    std::random_device seed;
    std::mt19937_64 gen(seed());
    char buffer[20];
    std::snprintf(buffer, sizeof buffer, "%016llx", static_cast<unsigned long long>(gen()));
    return buffer;
}

// Copies the default data into a copy inside the open folder and moves its
// entries in, Base/ last.
void fill(const fs::path& folder, int folder_fd, const fs::path& data)
{
    struct stat st {};
    if (::fstat(folder_fd, &st) != 0)
        throw CopyFailure{errno, {}};
    Owner owner;
    if (::geteuid() == 0 && (st.st_uid != ::geteuid() || st.st_gid != ::getegid()))
        owner.ids = {st.st_uid, st.st_gid};

    const std::string copy = std::string(kFillPrefix) + random_suffix();
    if (::mkdirat(folder_fd, copy.c_str(), 0700) != 0)
        throw CopyFailure{errno, {}};
    bool moved = false;
    try {
        Fd copy_fd(::openat(folder_fd, copy.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (copy_fd.get() < 0)
            throw CopyFailure{errno, {}};
        copy_tree(data / "Base", copy_fd.get(), "Base", owner);
        copy_tree(data / "Sound", copy_fd.get(), "Sound", owner);
        std::error_code ec;
        const bool readme = fs::is_regular_file(data / "ReadMe.Txt", ec);
        if (readme)
            copy_file(data / "ReadMe.Txt", copy_fd.get(), "ReadMe.Txt", owner);
        for (const char* name : kDataEntries) {
            if (readme || std::string_view(name) != "ReadMe.Txt") {
                move_in(copy_fd.get(), folder_fd, name);
                moved = true;
            }
        }
        if (::fsync(folder_fd) != 0)
            throw CopyFailure{errno, {}};
    } catch (...) {
        // Once something is moved in, the copy stays as the sign of a fill
        // cut short, which the next start completes.
        if (!moved)
            remove_copies(folder, {copy});
        throw;
    }
    remove_copies(folder, {copy});
}

bool holds_default_data(const fs::path& folder)
{
    std::error_code ec;
    return fs::is_directory(folder / "Base", ec) && fs::is_directory(folder / "Sound", ec);
}

fs::path running_program_folder()
{
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : exe.parent_path();
}

void fill_if_missing_or_empty(const fs::path& folder)
{
    std::error_code ec;
    const fs::file_status st = fs::status(folder, ec);
    if (fs::exists(st)) {
        if (!fs::is_directory(st))
            throw WorkFolderError("The working folder " + folder.string() + " is not a folder");
        if (!wants_filling(content_of(folder)))
            return;
    }
    seed_work_folder(folder, find_default_data());
}

// The home folder: $HOME, else the user's entry in the password database.
fs::path home_folder()
{
    if (const char* home = std::getenv("HOME"); home && home[0] == '/')
        return home;
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/')
        return pw->pw_dir;
    return {};
}

// The per-user folder is made in the home folder, never the home folder
// itself: a system account's home (/nonexistent) is no place to create.
void check_home_for(const fs::path& per_user)
{
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/')
        return;  // a folder the user named, made as --workdir's would be
    const fs::path home = home_folder();
    const std::string advice = "; name a working folder with --workdir DIR or TARSEL_HOME";
    if (home.empty())
        throw WorkFolderError("There is no home folder for " + per_user.string() + advice);
    std::error_code ec;
    if (!fs::is_directory(home, ec))
        throw WorkFolderError("The home folder " + home.string() + " does not exist" + advice);
}

}  // namespace

fs::path per_user_work_folder()
{
    return user_data_home() / "tarsel" / "work";
}

std::vector<fs::path> default_data_candidates()
{
    std::vector<fs::path> out;
    if (const fs::path bin = running_program_folder(); !bin.empty())
        out.push_back((bin / TARSEL_INSTALLED_DATA_FROM_BIN).lexically_normal());
    out.emplace_back(TARSEL_SOURCE_DATA_DIR);
    return out;
}

fs::path find_default_data()
{
    std::string looked;
    for (const fs::path& candidate : default_data_candidates()) {
        if (holds_default_data(candidate))
            return candidate;
        looked += (looked.empty() ? "" : ", ") + candidate.string();
    }
    throw WorkFolderError("Cannot find the default data (Base/ and Sound/) in " + looked);
}

bool seed_work_folder(const fs::path& folder, const fs::path& data)
{
    std::error_code ec;
    const fs::file_status st = fs::status(folder, ec);
    if (fs::exists(st) && !fs::is_directory(st))
        return false;
    bool made = false;
    if (!fs::exists(st)) {
        fs::create_directories(folder.parent_path(), ec);
        if (ec)
            fail("Cannot create the folder", folder.parent_path(), ec.value());
        made = ::mkdir(folder.c_str(), 0777) == 0;
        if (!made && errno != EEXIST)
            fail("Cannot create the folder", folder, errno);
    }

    // Filled in place under a lock on the folder itself: its mode and owner
    // stay, a mount point works, and of several first runs one fills it while
    // the others wait and then find it complete.
    Fd folder_fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder_fd.get() < 0)
        fail("Cannot open the working folder", folder, errno);
    int locked = -1;
    while ((locked = ::flock(folder_fd.get(), LOCK_EX)) != 0 && errno == EINTR) {}
    // Where the file system has no locks, concurrent fills still end
    // complete: each entry is moved in whole, and none over another.

    const Content content = content_of(folder);
    if (!wants_filling(content)) {
        // Copies of a fill that was killed after its last move.
        if (locked == 0)
            remove_copies(folder, content.copies);
        return false;
    }
    try {
        fill(folder, folder_fd.get(), data);
    } catch (const CopyFailure& f) {
        if (made)
            ::rmdir(folder.c_str());  // only when nothing is left in it
        if (!f.data.empty())
            fail("Cannot read the default data", f.data, f.error);
        fail("Cannot fill the working folder", folder, f.error);
    }
    // A lock-holder's own leftovers are gone; those of killed fills too.
    if (locked == 0)
        remove_copies(folder, content.copies);
    return true;
}

fs::path prepare_work_folder(const std::optional<std::string>& workdir_option)
{
    std::optional<fs::path> named;
    if (workdir_option) {
        if (workdir_option->empty())
            throw WorkFolderError("The working folder's name is empty");
        named = *workdir_option;
    } else if (const char* home = std::getenv("TARSEL_HOME"); home && *home) {
        named = home;
    }

    std::error_code ec;
    if (named) {
        fs::path folder = fs::absolute(*named, ec).lexically_normal();
        if (ec)
            fail("Cannot find the working folder", *named, ec.value());
        if (folder.filename().empty() && folder.has_relative_path())
            folder = folder.parent_path();  // "dir/" names "dir"
        fill_if_missing_or_empty(folder);
        return folder;
    }

    // An existing installation: the program started in its folder.
    if (fs::path here = fs::current_path(ec); !ec) {
        // "Base" in any spelling, as the program's paths are matched.
        if (fs::is_directory(ProgramPaths(here, default_drive_root()).resolve("Base"), ec))
            return here;
    }

    fs::path folder = per_user_work_folder();
    check_home_for(folder);
    fill_if_missing_or_empty(folder);
    return folder;
}

}  // namespace tarsel::app
