#include "app/work_folder.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <random>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/store/paths.h"

namespace tarsel::app {
namespace fs = std::filesystem;

namespace {

// A temporary copy left by a first run that was killed half-way is removed
// by a later first run once it is this old; no copy takes that long.
constexpr auto kStaleCopyAge = std::chrono::hours(1);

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

void sync_folder(const fs::path& folder)
{
    Fd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0 || ::fsync(fd.get()) != 0)
        fail("Cannot write the folder", folder, errno);
}

void copy_file_contents(const fs::path& from, const fs::path& to)
{
    Fd in(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0)
        fail("Cannot read", from, errno);
    // The user's own copy: writable by the user whatever the installed file's mode.
    Fd out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (out.get() < 0)
        fail("Cannot create", to, errno);
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(in.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail("Cannot read", from, errno);
        }
        if (n == 0)
            break;
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(out.get(), buffer + done, static_cast<std::size_t>(n - done));
            if (w < 0) {
                if (errno == EINTR)
                    continue;
                fail("Cannot write", to, errno);
            }
            done += w;
        }
    }
    if (::fsync(out.get()) != 0 || out.close() != 0)
        fail("Cannot write", to, errno);
}

void make_folder(const fs::path& folder)
{
    if (::mkdir(folder.c_str(), 0777) != 0)
        fail("Cannot create the folder", folder, errno);
}

// Copies folders and regular files (a link is copied as what it points to).
void copy_tree(const fs::path& from, const fs::path& to)
{
    make_folder(to);
    std::error_code ec;
    for (fs::directory_iterator it(from, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path target = to / it->path().filename();
        const fs::file_status st = fs::status(it->path(), ec);
        if (ec)
            break;
        if (fs::is_directory(st))
            copy_tree(it->path(), target);
        else if (fs::is_regular_file(st))
            copy_file_contents(it->path(), target);
    }
    if (ec)
        fail("Cannot read the folder", from, ec.value());
    sync_folder(to);
}

bool is_empty_folder(const fs::path& folder)
{
    std::error_code ec;
    const fs::directory_iterator it(folder, ec);
    if (ec)
        fail("Cannot read the folder", folder, ec.value());
    return it == fs::directory_iterator();
}

std::string temp_prefix(const fs::path& folder)
{
    std::string prefix = ".";
    prefix += folder.filename().string();
    prefix += ".new-";
    return prefix;
}

void remove_stale_copies(const fs::path& parent, const std::string& prefix)
{
    std::error_code ec;
    const auto now = fs::file_time_type::clock::now();
    for (fs::directory_iterator it(parent, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->path().filename().string().starts_with(prefix))
            continue;
        std::error_code time_ec;
        const auto written = fs::last_write_time(it->path(), time_ec);
        if (!time_ec && now - written > kStaleCopyAge) {
            std::error_code ignored;
            fs::remove_all(it->path(), ignored);
        }
    }
}

fs::path make_temp_folder(const fs::path& parent, const std::string& prefix)
{
    std::random_device seed;
    std::mt19937_64 gen(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path candidate = parent / (prefix + std::to_string(gen() % 1'000'000'000));
        if (::mkdir(candidate.c_str(), 0777) == 0)
            return candidate;
        if (errno != EEXIST)
            fail("Cannot create the folder", candidate, errno);
    }
    fail("Cannot create a temporary folder in", parent, EEXIST);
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
        if (!is_empty_folder(folder))
            return;
    }
    seed_work_folder(folder, find_default_data());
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

bool seed_work_folder(const fs::path& named_folder, const fs::path& data)
{
    std::error_code ec;
    // A link to a folder is filled where it points; the rename below would
    // replace the link itself.
    fs::path folder = named_folder;
    if (fs::is_symlink(fs::symlink_status(folder, ec))) {
        folder = fs::canonical(folder, ec);
        if (ec)
            fail("Cannot follow the link", named_folder, ec.value());
    }
    const fs::file_status st = fs::status(folder, ec);
    if (fs::exists(st) && (!fs::is_directory(st) || !is_empty_folder(folder)))
        return false;

    const fs::path parent = folder.parent_path();
    fs::create_directories(parent, ec);
    if (ec)
        fail("Cannot create the folder", parent, ec.value());
    const std::string prefix = temp_prefix(folder);
    remove_stale_copies(parent, prefix);

    const fs::path temp = make_temp_folder(parent, prefix);
    try {
        // The folder itself is made by make_temp_folder; copy_tree makes
        // each sub-folder.
        copy_tree(data / "Base", temp / "Base");
        copy_tree(data / "Sound", temp / "Sound");
        if (fs::is_regular_file(data / "ReadMe.Txt", ec))
            copy_file_contents(data / "ReadMe.Txt", temp / "ReadMe.Txt");
        sync_folder(temp);
        // Replaces a missing or empty folder only: a folder that another
        // start filled meanwhile is kept, and this copy dropped.
        if (::rename(temp.c_str(), folder.c_str()) != 0) {
            const int error = errno;
            if (error != ENOTEMPTY && error != EEXIST)
                fail("Cannot create the working folder", folder, error);
            fs::remove_all(temp, ec);
            return false;
        }
        sync_folder(parent);
    } catch (...) {
        fs::remove_all(temp, ec);
        throw;
    }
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
    fill_if_missing_or_empty(folder);
    return folder;
}

}  // namespace tarsel::app
