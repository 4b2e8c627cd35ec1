// Choosing the working folder and filling it on the first run.
#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>

#include "app/work_folder.h"
#include "process_support.h"

namespace tarsel::app {
namespace {
namespace fs = std::filesystem;

using tarsel::test::bytes_of;
using tarsel::test::tree;
using tarsel::test::write_file;

class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<std::string> value) : name_(name)
    {
        if (const char* old = std::getenv(name))
            old_ = old;
        set(value);
    }
    ~ScopedEnv() { set(old_); }

private:
    void set(const std::optional<std::string>& v)
    {
        if (v)
            ::setenv(name_, v->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    const char* name_;
    std::optional<std::string> old_;
};

// A scratch folder holding a small default data set, a home folder and a
// place to start from; the test runs in `start`.
class WorkFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "tarsel-work-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        data_ = root_ / "data";
        write_file(data_ / "Base" / "Words.Dat", "header\r\nKEY^answer;\r\n");
        write_file(data_ / "Base" / "Log.Tarsel", "");
        write_file(data_ / "Sound" / "KeyBoard.wav", std::string("RIFF\0\0\0\0WAVE", 12));
        write_file(data_ / "ReadMe.Txt", "history\r\n");
        fs::create_directories(root_ / "home");
        fs::create_directories(root_ / "start");
        old_cwd_ = fs::current_path();
        fs::current_path(root_ / "start");
    }
    void TearDown() override
    {
        fs::current_path(old_cwd_);
        std::error_code ignored;
        fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(root_, ignored);
    }

    // Copies of the default data left behind anywhere under `root`.
    static std::vector<std::string> copies_under(const fs::path& root)
    {
        std::vector<std::string> out;
        for (const auto& e : fs::recursive_directory_iterator(root)) {
            const std::string name = e.path().filename().string();
            if (name.starts_with(".tarsel-fill-") || name.find(".new-") != std::string::npos)
                out.push_back(fs::relative(e.path(), root).string());
        }
        return out;
    }

    fs::path root_, data_, old_cwd_;
};

TEST_F(WorkFolderTest, PerUserFolderFollowsXdgDataHome)
{
    const ScopedEnv home("HOME", (root_ / "home").string());
    struct Case {
        std::optional<std::string> xdg;
        fs::path expected;
    };
    // clang-format off
    const Case cases[] = {
        {std::nullopt, root_ / "home/.local/share/tarsel/work"},
        {"", root_ / "home/.local/share/tarsel/work"},
        {"relative/data", root_ / "home/.local/share/tarsel/work"},  // only an absolute path counts
        {"/srv/data", "/srv/data/tarsel/work"},
    };
    // clang-format on
    for (const Case& c : cases) {
        const ScopedEnv xdg("XDG_DATA_HOME", c.xdg);
        EXPECT_EQ(per_user_work_folder(), c.expected) << c.xdg.value_or("(unset)");
    }
}

TEST_F(WorkFolderTest, SeedCopiesTheDefaultDataWritable)
{
    // Installed data is read-only; the user's copy must not be.
    fs::permissions(data_ / "Base" / "Words.Dat", fs::perms::owner_read | fs::perms::group_read);
    const fs::path folder = root_ / "home" / "a" / "b" / "work";
    ASSERT_TRUE(seed_work_folder(folder, data_));
    EXPECT_EQ(tree(folder), tree(data_));
    const auto perms = fs::status(folder / "Base" / "Words.Dat").permissions();
    EXPECT_NE(perms & fs::perms::owner_write, fs::perms::none);
    EXPECT_TRUE(copies_under(folder.parent_path()).empty());
}

TEST_F(WorkFolderTest, SeedNeverTouchesAFolderWithContent)
{
    const fs::path folder = root_ / "home" / "work";
    write_file(folder / "Base" / "Words.Dat", "learned\r\n");  // no Sound/: still the user's
    const auto before = tree(folder);
    EXPECT_FALSE(seed_work_folder(folder, data_));
    EXPECT_EQ(tree(folder), before);

    // An empty folder is filled, and a link to one is filled where it points.
    fs::create_directories(root_ / "empty");
    fs::create_directory_symlink(root_ / "empty", root_ / "home" / "link");
    EXPECT_TRUE(seed_work_folder(root_ / "home" / "link", data_));
    EXPECT_TRUE(fs::is_symlink(root_ / "home" / "link"));
    EXPECT_EQ(tree(root_ / "empty"), tree(data_));
}

TEST_F(WorkFolderTest, FailedCopyLeavesNothingThatLooksComplete)
{
    // Sound/ cannot be listed: Base/ is copied, then the copy fails.
    fs::remove_all(data_ / "Sound");
    write_file(data_ / "Sound", "not a folder");
    const fs::path folder = root_ / "home" / "work";
    EXPECT_THROW(seed_work_folder(folder, data_), WorkFolderError);
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_TRUE(copies_under(folder.parent_path()).empty());
}

TEST_F(WorkFolderTest, FirstRunCutShortIsCompletedByTheNext)
{
    // Killed after moving Sound/ in: Base/ is still in its copy.
    const fs::path cut = root_ / "home" / "cut";
    fs::create_directories(cut / ".tarsel-fill-0123456789abcdef");
    fs::copy(data_ / "Sound", cut / "Sound", fs::copy_options::recursive);
    fs::copy(data_ / "Base", cut / ".tarsel-fill-0123456789abcdef" / "Base", fs::copy_options::recursive);
    EXPECT_TRUE(seed_work_folder(cut, data_));
    EXPECT_EQ(tree(cut), tree(data_));

    // Killed after its last move: complete, only the empty copy is left.
    const fs::path done = root_ / "home" / "done";
    fs::copy(data_, done, fs::copy_options::recursive);
    fs::create_directories(done / ".tarsel-fill-00000000000000aa");
    EXPECT_FALSE(seed_work_folder(done, data_));
    EXPECT_EQ(tree(done), tree(data_));

    // Without a copy, a folder with Sound/ alone is the user's.
    const fs::path users = root_ / "home" / "users";
    fs::create_directories(users);
    fs::copy(data_ / "Sound", users / "Sound", fs::copy_options::recursive);
    const auto before = tree(users);
    EXPECT_FALSE(seed_work_folder(users, data_));
    EXPECT_EQ(tree(users), before);
}

// A folder the user made for it keeps what the user gave it. The owner's part
// needs root: the program as root in another user's folder, and as that user
// (a child that drops root's rights) in a folder whose parent it may not write.
TEST_F(WorkFolderTest, EmptyFolderIsFilledInPlaceKeepingItsModeAndOwner)
{
    const auto mode_of = [](const fs::path& p) {
        struct stat st {};
        EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
        return std::pair(st.st_mode & 07777, st.st_uid);
    };
    const fs::path mine = root_ / "home" / "mine";
    fs::create_directories(mine);
    ::chmod(mine.c_str(), 02750);
    ASSERT_TRUE(seed_work_folder(mine, data_));
    EXPECT_EQ(tree(mine), tree(data_));
    EXPECT_EQ(mode_of(mine).first, 02750u);
    if (::geteuid() != 0)
        GTEST_SKIP() << "the owner's part needs root";

    constexpr uid_t kOther = 65534;  // nobody
    ::chmod(root_.c_str(), 0755);    // the other user reaches the data and the folders
    const fs::path theirs = root_ / "home" / "theirs";
    fs::create_directories(theirs);
    ASSERT_EQ(::chown(theirs.c_str(), kOther, kOther), 0);
    ::chmod(theirs.c_str(), 0700);
    ASSERT_TRUE(seed_work_folder(theirs, data_));
    EXPECT_EQ(mode_of(theirs), std::pair(0700u, kOther));
    EXPECT_EQ(mode_of(theirs / "Base" / "Words.Dat").second, kOther);  // theirs to write

    // As the other user: its own folder in a parent only root may write, and
    // an empty folder of root's that it may not fill.
    const fs::path locked = root_ / "locked";
    fs::create_directories(locked / "own");
    fs::create_directories(locked / "roots");
    ASSERT_EQ(::chown((locked / "own").c_str(), kOther, kOther), 0);
    ::chmod((locked / "own").c_str(), 0700);
    const auto as_other = [&](const fs::path& folder) {
        int pipe_fds[2];
        EXPECT_EQ(::pipe(pipe_fds), 0);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(pipe_fds[0]);
            std::string message = "dropped no rights";
            if (::setgroups(0, nullptr) == 0 && ::setgid(kOther) == 0 && ::setuid(kOther) == 0) {
                try {
                    message = seed_work_folder(folder, data_) ? "filled" : "kept";
                } catch (const WorkFolderError& e) {
                    message = e.what();
                }
            }
            const ssize_t written = ::write(pipe_fds[1], message.data(), message.size());
            ::_exit(written == static_cast<ssize_t>(message.size()) ? 0 : 1);
        }
        ::close(pipe_fds[1]);
        std::string message;
        char buffer[512];
        for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;)
            message.append(buffer, static_cast<std::size_t>(n));
        ::close(pipe_fds[0]);
        int status = 0;
        ::waitpid(pid, &status, 0);
        return message;
    };
    EXPECT_EQ(as_other(locked / "own"), "filled");
    EXPECT_EQ(mode_of(locked / "own"), std::pair(0700u, kOther));
    EXPECT_EQ(tree(locked / "own"), tree(data_));
    EXPECT_EQ(as_other(locked / "roots"),
              "Cannot fill the working folder " + (locked / "roots").string() +
                  ": Permission denied");  // no name of a copy
    EXPECT_TRUE(fs::is_empty(locked / "roots"));
}

TEST_F(WorkFolderTest, ConcurrentFirstRunsFillTheFolderOnce)
{
    const fs::path folder = root_ / "home" / "work";
    constexpr int kStarts = 6;
    std::vector<pid_t> children;
    for (int i = 0; i < kStarts; ++i) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            int code = 3;  // a failed copy shows as neither filled nor kept
            try {
                code = seed_work_folder(folder, data_) ? 0 : 1;
            } catch (const std::exception& e) {
                std::fprintf(stderr, "first run failed: %s\n", e.what());
            }
            ::_exit(code);
        }
        children.push_back(pid);
    }
    int filled = 0, kept = 0;
    for (const pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        filled += WEXITSTATUS(status) == 0;
        kept += WEXITSTATUS(status) == 1;
    }
    EXPECT_EQ(filled, 1);
    EXPECT_EQ(kept, kStarts - 1);
    EXPECT_EQ(tree(folder), tree(data_));
    EXPECT_TRUE(copies_under(folder.parent_path()).empty());
}

TEST_F(WorkFolderTest, ChoiceOfFolder)
{
    const ScopedEnv home("HOME", (root_ / "home").string());
    const ScopedEnv xdg("XDG_DATA_HOME", std::nullopt);
    fs::create_directories(root_ / "named" / "Base");  // has content: used as is
    fs::create_directories(root_ / "here" / "base");   // "Base" in any case
    const fs::path per_user = root_ / "home/.local/share/tarsel/work";

    struct Case {
        const char* what;
        std::optional<std::string> option;
        std::optional<std::string> env;
        fs::path start;
        fs::path expected;
    };
    // clang-format off
    const Case cases[] = {
        {"option", (root_ / "named").string(), (root_ / "other").string(), root_ / "here", root_ / "named"},
        {"option, relative", "../named/", std::nullopt, root_ / "here", root_ / "named"},
        {"environment", std::nullopt, (root_ / "named").string(), root_ / "here", root_ / "named"},
        {"empty environment", std::nullopt, "", root_ / "here", root_ / "here"},
        {"current folder with Base", std::nullopt, std::nullopt, root_ / "here", root_ / "here"},
        {"per-user folder", std::nullopt, std::nullopt, root_ / "start", per_user},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ScopedEnv env("TARSEL_HOME", c.env);
        fs::current_path(c.start);
        EXPECT_EQ(prepare_work_folder(c.option), c.expected);
    }
    // The per-user folder was filled from the default data of this build.
    EXPECT_TRUE(fs::is_regular_file(per_user / "Base" / "Words.Dat"));
    EXPECT_TRUE(fs::is_regular_file(per_user / "Sound" / "KeyBoard.wav"));
    EXPECT_TRUE(fs::is_regular_file(per_user / "ReadMe.Txt"));
    EXPECT_EQ(tree(root_ / "named"), (std::map<std::string, std::string>{{"Base", "<dir>"}}));
}

TEST_F(WorkFolderTest, FolderThatCannotBeUsed)
{
    const ScopedEnv env("TARSEL_HOME", std::nullopt);
    write_file(root_ / "file", "x");
    // clang-format off
    const std::pair<std::string, std::string> cases[] = {
        {(root_ / "file").string(), "The working folder " + (root_ / "file").string() + " is not a folder"},
        {(root_ / "file" / "work").string(), "Cannot create the folder " + (root_ / "file").string() + ": "},
        {"", "The working folder's name is empty"},
    };
    // clang-format on
    for (const auto& [option, message] : cases) {
        try {
            prepare_work_folder(option);
            ADD_FAILURE() << option;
        } catch (const WorkFolderError& e) {
            EXPECT_TRUE(std::string(e.what()).starts_with(message)) << e.what();
        }
    }
    // The per-user folder of an account whose home does not exist (a system
    // account's /nonexistent): the home folder is not made.
    const fs::path missing = root_ / "nonexistent" / "home";
    const ScopedEnv home("HOME", missing.string());
    const ScopedEnv xdg("XDG_DATA_HOME", std::nullopt);
    try {
        prepare_work_folder(std::nullopt);
        ADD_FAILURE() << "no home folder, yet a working folder";
    } catch (const WorkFolderError& e) {
        EXPECT_EQ(e.what(),
                  "The home folder " + missing.string() +
                      " does not exist; name a working folder with --workdir DIR or TARSEL_HOME");
    }
    EXPECT_FALSE(fs::exists(root_ / "nonexistent"));
}

}  // namespace
}  // namespace tarsel::app
