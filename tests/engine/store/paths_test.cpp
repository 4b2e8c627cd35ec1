#include <gtest/gtest.h>

#include "engine/store/engine_context.h"
#include "engine/store/paths.h"
#include "io_test_support.h"

namespace tarsel {
namespace {

namespace fs = std::filesystem;

class ResolvePath : public io_test::ScratchDirTest {
protected:
    fs::path resolve_path(std::string_view program) const { return context.resolve(program); }
};

TEST_F(ResolvePath, MatchesExistingComponentsWithoutRegardToCase)
{
    put("Base/words.DAT", "");
    put("Base/\xD0\x9C\xD0\xBE\xD0\xB9 \xD0\xA4\xD0\xB0\xD0\xB9\xD0\xBB.txt", "");  // "Мой Файл.txt"
    put("\xD0\x81\xD0\xBB\xD0\xBA\xD0\xB0/x", "");                                  // "Ёлка/x"

    // clang-format off
    struct Case { const char* program; const char* resolved; };
    const Case cases[] = {
        {"Base\\Words.Dat", "Base/words.DAT"},
        {"base/WORDS.dat", "Base/words.DAT"},
        {"BASE\\.\\\\words.dat", "Base/words.DAT"},
        {"Base\\..\\bAsE\\Words.Dat", "Base/words.DAT"},
        {"Base/words.DAT", "Base/words.DAT"},
        // Windows-1251 "МОЙ ФАЙЛ.TXT": Cyrillic capitals fold as well.
        {"Base\\\xCC\xCE\xC9 \xD4\xC0\xC9\xCB.TXT",
         "Base/\xD0\x9C\xD0\xBE\xD0\xB9 \xD0\xA4\xD0\xB0\xD0\xB9\xD0\xBB.txt"},
        // "ёЛКА\X": Ё/ё fold too.
        {"\xB8\xCB\xCA\xC0\\X", "\xD0\x81\xD0\xBB\xD0\xBA\xD0\xB0/x"},
        // Missing components keep the given spelling (in UTF-8).
        {"Base\\New.Dat", "Base/New.Dat"},
        {"Missing\\Sub\\F.Dat", "Missing/Sub/F.Dat"},
        {"Base\\\xCD\xEE\xE2\xFB\xE9.Dat", "Base/\xD0\x9D\xD0\xBE\xD0\xB2\xD1\x8B\xD0\xB9.Dat"},  // "Новый"
        {"..\\Up.Dat", "../Up.Dat"},
        {"base\\", "Base/"},  // a final separator is kept: it names a folder
    };
    // clang-format on
    for (const auto& c : cases)
        EXPECT_EQ(resolve_path(c.program), dir() / c.resolved) << c.program;
}

TEST_F(ResolvePath, PrefersTheExactSpellingThenTheFirstInOrder)
{
    put("A.TXT", "1");
    put("A.txt", "2");
    put("a.txt", "3");
    EXPECT_EQ(resolve_path("A.txt"), dir() / "A.txt");
    EXPECT_EQ(resolve_path("a.txt"), dir() / "a.txt");
    EXPECT_EQ(resolve_path("a.TXT"), dir() / "A.TXT");
    EXPECT_EQ(resolve_path("a.Txt"), dir() / "A.TXT");
}

TEST_F(ResolvePath, MatchesBelowAnAbsolutePath)
{
    put("Data/Txt.Dat", "");
    const std::string program = dir().string() + "/DATA/txt.dat";
    EXPECT_EQ(resolve_path(program), dir() / "Data" / "Txt.Dat");
}

TEST_F(ResolvePath, MapsDriveLettersUnderTheDriveRoot)
{
    const fs::path root = dir() / "drives";
    EXPECT_EQ(context.drive_root(), root);

    EXPECT_EQ(resolve_path("D:\\Txt.Dat"), root / "d" / "Txt.Dat");
    EXPECT_FALSE(fs::exists(root / "d"));

    context.paths().ensure_drive_folder("D:\\Txt.Dat");
    EXPECT_TRUE(fs::is_directory(root / "d"));
    context.paths().ensure_drive_folder("Base\\Words.Dat");  // not a drive path: nothing made
    EXPECT_EQ(names_in(root), std::vector<std::string>{"d"});

    put(root / "d" / "TXT.DAT", "");
    put(root / "e" / "Exchange" / "Peer.txt", "");
    // clang-format off
    struct Case { const char* program; fs::path resolved; };
    const Case cases[] = {
        {"D:\\Txt.Dat", root / "d" / "TXT.DAT"},
        {"d:/txt.dat", root / "d" / "TXT.DAT"},
        {"E:\\EXCHANGE\\peer.TXT", root / "e" / "Exchange" / "Peer.txt"},
        // ".." stops at the drive's root, as on the drive itself.
        {"D:\\..\\..\\Txt.Dat", root / "d" / "TXT.DAT"},
        {"D:", root / "d"},
    };
    // clang-format on
    for (const auto& c : cases)
        EXPECT_EQ(resolve_path(c.program), c.resolved) << c.program;
}

// Program paths point into the context's working folder: by default the
// current directory when the context was made, wherever the process goes
// afterwards.
TEST_F(ResolvePath, WorkingFolderIsFixedWhenTheContextIsMade)
{
    put("Base/Words.Dat", "");
    const fs::path here = fs::current_path();
    const EngineContext made_here;
    fs::create_directory("elsewhere");
    fs::current_path("elsewhere");

    EXPECT_EQ(made_here.working_folder(), here);
    EXPECT_EQ(made_here.resolve("base\\words.dat"), here / "Base" / "Words.Dat");
    EXPECT_EQ(EngineContext().resolve("base\\words.dat"), here / "elsewhere" / "base" / "words.dat");
    EXPECT_EQ(EngineContext(dir()).resolve("BASE\\WORDS.DAT"), dir() / "Base" / "Words.Dat");
}

}  // namespace
}  // namespace tarsel
