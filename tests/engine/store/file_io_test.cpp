#include <gtest/gtest.h>

#include <csignal>

#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/store/errors.h"
#include "engine/store/file_io.h"
#include "engine/store/rich_file_cache.h"
#include "io_test_support.h"

namespace tarsel {
namespace {

namespace fs = std::filesystem;
using Temporaries = PosixFileSystem::Temporaries;

std::string all_byte_values()
{
    std::string bytes;
    for (int b = 0; b < 256; ++b)
        bytes += static_cast<char>(b);
    return bytes;
}

// The FileError text that `f` throws, or "(no error)".
template <class F> std::string error_of(F f)
{
    try {
        f();
    } catch (const FileError& e) {
        return e.what();
    }
    return "(no error)";
}

// The names of temporary files in a folder.
std::vector<std::string> temporaries_in(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) {
        if (e.path().filename().string().starts_with(".~tarsel-"))
            names.push_back(e.path().filename().string());
    }
    return names;
}

// Runs `work` in a child process; what it writes to the descriptor it is
// given comes back with its wait status.
struct ChildResult {
    int status = 0;
    std::string said;
};
template <class F> ChildResult in_child(F work)
{
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0)
        return {-1, "no pipe"};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipe_fds[0]);
        try {
            work(pipe_fds[1]);
        } catch (...) {
            ::_exit(1);
        }
        ::_exit(0);
    }
    ::close(pipe_fds[1]);
    ChildResult result;
    char buf[256];
    for (ssize_t n; (n = ::read(pipe_fds[0], buf, sizeof buf)) > 0;)
        result.said.append(buf, static_cast<std::size_t>(n));
    ::close(pipe_fds[0]);
    ::waitpid(pid, &result.status, 0);
    return result;
}

void tell(int fd, std::string_view text)
{
    [[maybe_unused]] const ssize_t n = ::write(fd, text.data(), text.size());
}

// Whether the file system of `folder` has unnamed files.
bool has_unnamed_files(const fs::path& folder)
{
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY, 0600);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

using FileIo = io_test::ScratchDirTest;

}  // namespace
// How test names show the kind of temporary file.
void PrintTo(Temporaries temporaries, std::ostream* out)
{
    *out << (temporaries == Temporaries::Unnamed ? "unnamed" : "named");
}
namespace {

// Saves with either kind of temporary file: unnamed, and the named one that
// stands in where a file system has no unnamed files.
class Saves : public io_test::ScratchDirTest, public ::testing::WithParamInterface<Temporaries> {
protected:
    EngineContext saving{dir(), dir() / "drives", system_wall_clock,
                         std::make_shared<PosixFileSystem>(GetParam())};
};

INSTANTIATE_TEST_SUITE_P(, Saves, ::testing::Values(Temporaries::Unnamed, Temporaries::Named),
                         [](const auto& info) {
                             return info.param == Temporaries::Unnamed ? "Unnamed" : "Named";
                         });

TEST_P(Saves, WritesAndReadsEveryByteValueUnchanged)
{
    const std::string bytes = all_byte_values() + std::string("\0\r\n\r", 4) + all_byte_values();
    fs::create_directory("Base");
    write_file(saving, "Base\\New.Dat", bytes);
    EXPECT_EQ(get("Base/New.Dat"), bytes);
    EXPECT_EQ(read_file(saving, "base\\NEW.DAT"), bytes);

    write_file(saving, "Base\\Empty.Dat", "");
    EXPECT_EQ(read_file(saving, "Base\\Empty.Dat"), "");
    write_file(saving, "Base\\New.Dat", "again");
    EXPECT_EQ(get("Base/New.Dat"), "again");
    EXPECT_EQ(names_in("Base"), (std::vector<std::string>{"Empty.Dat", "New.Dat"}));
}

TEST_P(Saves, ReplacingAFileKeepsItsSpellingAndPermissions)
{
    put("Base/words.DAT", "old content that is longer than the new one");
    ASSERT_EQ(::chmod("Base/words.DAT", 0640), 0);

    write_file(saving, "Base\\Words.Dat", "new");

    EXPECT_EQ(names_in("Base"), std::vector<std::string>{"words.DAT"});
    EXPECT_EQ(get("Base/words.DAT"), "new");
    struct stat st {};
    ASSERT_EQ(::stat("Base/words.DAT", &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_P(Saves, FailedWritesLeaveTheOldFileAndNoTemporaryFile)
{
    put("Base/Words.Dat", "old knowledge\r\n");
    put("Base/Plain", "a file, not a folder");
    fs::create_directories("Base/Folder.Dat");
    fs::create_symlink("Loop.Dat", "Base/Loop.Dat");

    // clang-format off
    const char* const cases[] = {
        "Base\\Folder.Dat",          // the target is a folder
        "Base\\Plain\\Words.Dat",    // a component of the folder is a file
        "Base\\Missing\\Words.Dat",  // the folder does not exist
        "Base\\Words.Dat\\",         // names the file as a folder
        "Base\\Loop.Dat",            // a link that names itself
        "",
    };
    // clang-format on
    for (const char* program : cases) {
        EXPECT_EQ(error_of([&] { write_file(saving, program, "new content"); }),
                  std::string("Cannot create file ") + program);
    }
    EXPECT_EQ(get("Base/Words.Dat"), "old knowledge\r\n");
    EXPECT_EQ(get("Base/Plain"), "a file, not a folder");
    EXPECT_EQ(names_in("Base"), (std::vector<std::string>{"Folder.Dat", "Loop.Dat", "Plain", "Words.Dat"}));
    EXPECT_TRUE(fs::is_empty("Base/Folder.Dat"));
}

TEST_P(Saves, WriteThatFailsHalfwayRemovesTheTemporaryFile)
{
    put("Base/Words.Dat", "old knowledge\r\n");
    // A file size limit makes the write itself fail after the temporary
    // file was created.
    rlimit old_limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old_limit;
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const std::string error =
        error_of([&] { write_file(saving, "Base\\Words.Dat", std::string(100000, 'x')); });
    const std::string error_new =
        error_of([&] { write_file(saving, "Base\\New.Dat", std::string(100000, 'x')); });
    ::setrlimit(RLIMIT_FSIZE, &old_limit);
    std::signal(SIGXFSZ, old_handler);

    EXPECT_EQ(error, "Cannot create file Base\\Words.Dat");
    EXPECT_EQ(error_new, "Cannot create file Base\\New.Dat");
    EXPECT_EQ(get("Base/Words.Dat"), "old knowledge\r\n");
    EXPECT_EQ(names_in("Base"), std::vector<std::string>{"Words.Dat"});
}

TEST_P(Saves, TheNewContentGetsANameOnlyWhenItIsComplete)
{
    put("Base/Words.Dat", "old");
    if (GetParam() == Temporaries::Unnamed && !has_unnamed_files(dir() / "Base"))
        GTEST_SKIP() << "the scratch folder's file system has no unnamed files";
    // What the folder holds while the content is being written.
    std::vector<std::string> midway;
    write_file(
        saving.files(), "Base\\Words.Dat", saving.resolve("Base\\Words.Dat"),
        [&](const ByteSink& sink) {
            sink("new ");
            midway = names_in("Base");
            sink("content");
        },
        nullptr);
    EXPECT_EQ(get("Base/Words.Dat"), "new content");
    EXPECT_EQ(names_in("Base"), std::vector<std::string>{"Words.Dat"});
    if (GetParam() == Temporaries::Unnamed) {
        EXPECT_EQ(midway, std::vector<std::string>{"Words.Dat"});
    } else {
        ASSERT_EQ(midway.size(), 2u);
        EXPECT_TRUE(midway[0].starts_with(".~tarsel-")) << midway[0];
        EXPECT_EQ(midway[1], "Words.Dat");
    }
}

TEST_P(Saves, ASymbolicLinkIsKeptAndTheFileItNamesRewritten)
{
    // Data kept elsewhere, linked into Base/: relatively, through a chain of
    // two links, and to a file that does not exist yet.
    put("elsewhere/words.dat", "old words");
    put("elsewhere/pool.dat", "old pool");
    fs::create_directory("Base");
    fs::create_symlink("../elsewhere/words.dat", "Base/Words.Dat");
    fs::create_symlink("pool.dat", "elsewhere/pool-link");
    fs::create_symlink(dir() / "elsewhere" / "pool-link", "Base/W1.Dat");
    fs::create_symlink("../elsewhere/new.dat", "Base/W2.Dat");

    write_file(saving, "Base\\Words.Dat", "new words");
    write_file(saving, "Base\\W1.Dat", "new pool");
    write_file(saving, "Base\\W2.Dat", "first content");

    EXPECT_EQ(fs::read_symlink("Base/Words.Dat"), "../elsewhere/words.dat");
    EXPECT_EQ(fs::read_symlink("elsewhere/pool-link"), "pool.dat");
    EXPECT_EQ(fs::read_symlink("Base/W1.Dat"), dir() / "elsewhere" / "pool-link");
    EXPECT_EQ(fs::read_symlink("Base/W2.Dat"), "../elsewhere/new.dat");
    EXPECT_EQ(get("elsewhere/words.dat"), "new words");
    EXPECT_EQ(get("elsewhere/pool.dat"), "new pool");
    EXPECT_EQ(get("elsewhere/new.dat"), "first content");
    EXPECT_EQ(read_file(saving, "Base\\Words.Dat"), "new words");
    EXPECT_TRUE(temporaries_in("Base").empty());
    EXPECT_TRUE(temporaries_in("elsewhere").empty());
}

TEST_P(Saves, AHardLinkIsSplit)
{
    put("Base/Words.Dat", "old words");
    fs::create_directory("backup");
    fs::create_hard_link("Base/Words.Dat", "backup/Words.Dat");

    write_file(saving, "Base\\Words.Dat", "new words");

    // The saved name has a file of its own; the other keeps the old content.
    EXPECT_EQ(get("Base/Words.Dat"), "new words");
    EXPECT_EQ(get("backup/Words.Dat"), "old words");
    EXPECT_EQ(fs::hard_link_count("Base/Words.Dat"), 1u);
    EXPECT_EQ(fs::hard_link_count("backup/Words.Dat"), 1u);
}

TEST_F(FileIo, AWriterKilledMidwayLeavesNothingThatOutlivesTheNextRun)
{
    put("Base/Words.Dat", "old words");
    const auto killed_while_saving = [&](Temporaries temporaries) {
        const ChildResult child = in_child([&](int) {
            EngineContext writer(dir(), dir() / "drives", system_wall_clock,
                                 std::make_shared<PosixFileSystem>(temporaries));
            write_file(
                writer.files(), "Base\\Words.Dat", writer.resolve("Base\\Words.Dat"),
                [](const ByteSink& sink) {
                    sink("half of the new");
                    ::raise(SIGKILL);
                },
                nullptr);
        });
        ASSERT_TRUE(WIFSIGNALED(child.status));
    };

    // With an unnamed file nothing is left at all.
    if (has_unnamed_files(dir() / "Base")) {
        killed_while_saving(Temporaries::Unnamed);
        EXPECT_EQ(names_in("Base"), std::vector<std::string>{"Words.Dat"});
    }

    // The named fallback leaves its file; the next run's first save into
    // the folder removes it, at once since its writer is known to be gone.
    killed_while_saving(Temporaries::Named);
    ASSERT_EQ(temporaries_in("Base").size(), 1u);
    EXPECT_EQ(get("Base/Words.Dat"), "old words");
    EngineContext next_run(dir(), dir() / "drives");
    write_file(next_run, "Base\\Words.Dat", "new words");
    EXPECT_EQ(names_in("Base"), std::vector<std::string>{"Words.Dat"});

    // The folder is looked through once per run, not at every save.
    killed_while_saving(Temporaries::Named);
    write_file(next_run, "Base\\Words.Dat", "newer words");
    EXPECT_EQ(temporaries_in("Base").size(), 1u);
    EngineContext third_run(dir(), dir() / "drives");
    write_file(third_run, "Base\\Words.Dat", "newest words");
    EXPECT_TRUE(temporaries_in("Base").empty());
    EXPECT_EQ(get("Base/Words.Dat"), "newest words");
}

// A user who may write into Base/ but not every file in it: a save
// replaces only the files that the user could also write in place.
TEST_F(FileIo, ASaveRefusesAFileTheUserMayNotWriteAndKeepsTheGroupOfOnesItMay)
{
    constexpr uid_t kUser = 65534;       // nobody
    constexpr gid_t kOwnGroup = 65534;   // nogroup
    constexpr gid_t kSharedGroup = 100;  // users; the user is a member of it
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs to run as root to act as another user";
    fs::create_directory("Base");
    ASSERT_EQ(::chmod(dir().c_str(), 0755), 0);
    ASSERT_EQ(::chmod("Base", 0777), 0);
    const auto owned = [](const char* path, const std::string& bytes, uid_t uid, gid_t gid, mode_t mode) {
        put(path, bytes);
        ASSERT_EQ(::chown(path, uid, gid), 0);
        ASSERT_EQ(::chmod(path, mode), 0);
    };
    owned("Base/Words.Dat", "root's words", 0, 0, 0644);         // not the user's to write
    owned("Base/W1.Dat", "shared pool", 0, kSharedGroup, 0664);  // writable through the group
    owned("Base/W2.Dat", "open pool", 0, 0, 0666);               // writable by anyone

    const ChildResult child = in_child([&](int out) {
        const gid_t groups[] = {kSharedGroup};
        if (::setgroups(1, groups) != 0 || ::setgid(kOwnGroup) != 0 || ::setuid(kUser) != 0) {
            tell(out, "no user change");
            return;
        }
        EngineContext user(dir(), dir() / "drives");
        for (const char* program : {"Base\\Words.Dat", "Base\\W1.Dat", "Base\\W2.Dat"}) {
            try {
                write_file(user, program, "saved");
                tell(out, "saved;");
            } catch (const FileError& e) {
                tell(out, std::string(e.what()) + ";");
            }
        }
    });
    if (child.said == "no user change")
        GTEST_SKIP() << "cannot act as user " << kUser;
    ASSERT_TRUE(WIFEXITED(child.status));
    EXPECT_EQ(child.said, "Cannot create file Base\\Words.Dat;saved;saved;");

    struct stat st {};
    ASSERT_EQ(::stat("Base/Words.Dat", &st), 0);
    EXPECT_EQ(get("Base/Words.Dat"), "root's words");
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_mode & 07777, 0644u);

    // The user now owns the saved files; the mode stays, and so does the
    // group where the user belongs to it.
    ASSERT_EQ(::stat("Base/W1.Dat", &st), 0);
    EXPECT_EQ(get("Base/W1.Dat"), "saved");
    EXPECT_EQ(st.st_uid, kUser);
    EXPECT_EQ(st.st_gid, kSharedGroup);
    EXPECT_EQ(st.st_mode & 07777, 0664u);
    ASSERT_EQ(::stat("Base/W2.Dat", &st), 0);
    EXPECT_EQ(st.st_gid, kOwnGroup);
    EXPECT_EQ(st.st_mode & 07777, 0666u);
    EXPECT_TRUE(temporaries_in("Base").empty());
}

TEST_F(FileIo, ReadFailuresNameThePathAsTheProgramGaveIt)
{
    put("Base/Plain", "x");
    fs::create_directories("Base/Folder.Dat");
    ASSERT_EQ(::mkfifo("Base/Pipe", 0600), 0);

    // clang-format off
    const char* const cases[] = {
        "Base\\Missing.Dat",
        "Base\\Folder.Dat",
        "Base\\Plain\\Words.Dat",
        "Base\\Plain\\",
        "Base\\Pipe",  // not a regular file: refused instead of waiting for a writer
        "Base\\\xCD\xE5\xF2.Dat",  // Windows-1251 bytes are kept in the text
        "",
    };
    // clang-format on
    for (const char* program : cases)
        EXPECT_EQ(error_of([&] { read_file(context, program); }), std::string("Cannot open file ") + program);
}

}  // namespace
}  // namespace tarsel
