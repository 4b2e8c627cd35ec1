// Choosing the working folder and filling it on the first run.
#include <gtest/gtest.h>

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

    // Leftovers of a copy: ".<name>.new-*" beside the folder.
    static std::vector<std::string> temp_copies(const fs::path& parent)
    {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(parent))
            if (e.path().filename().string().find(".new-") != std::string::npos)
                out.push_back(e.path().filename().string());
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
    EXPECT_TRUE(temp_copies(folder.parent_path()).empty());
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
    EXPECT_TRUE(temp_copies(folder.parent_path()).empty());
}

TEST_F(WorkFolderTest, StaleCopyOfAKilledRunIsSweptAndAFreshOneKept)
{
    const fs::path parent = root_ / "home";
    write_file(parent / ".work.new-111" / "Base" / "Words.Dat", "half");
    write_file(parent / ".work.new-222" / "Base" / "Words.Dat", "another start, now");
    fs::last_write_time(parent / ".work.new-111", fs::file_time_type::clock::now() - std::chrono::hours(2));
    ASSERT_TRUE(seed_work_folder(parent / "work", data_));
    EXPECT_EQ(temp_copies(parent), std::vector<std::string>{".work.new-222"});
    EXPECT_EQ(tree(parent / "work"), tree(data_));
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
    EXPECT_TRUE(temp_copies(folder.parent_path()).empty());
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
}

}  // namespace
}  // namespace tarsel::app
