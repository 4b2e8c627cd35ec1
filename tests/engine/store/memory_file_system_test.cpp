// The engine working in files held in memory (as the fuzz targets do).
#include "engine/store/memory_file_system.h"

#include <filesystem>

#include "engine_fixture.h"

namespace tarsel::test {
namespace {

namespace fs = std::filesystem;

// A working folder that exists only in memory.
class InMemory : public ::testing::Test {
protected:
    // No such folder exists on disk, so the check with `fs::exists` at the end would catch any
    // disk access.
    const fs::path work = "/nowhere-on-disk/work";
    std::shared_ptr<MemoryFileSystem> files = std::make_shared<MemoryFileSystem>();
    // The context and the test share one in-memory store, so the test can put and inspect the
    // files the engine uses.
    EngineContext context{work, work / "drives", system_wall_clock, files};

    void put_lines(const char* name, const std::vector<std::string>& lines)
    {
        // `text()` gives CRLF-ended plain text, which the engine reads as a plain file until it
        // first saves that file.
        files->put(work / "Base" / name, LineList(lines).text());
    }
    std::vector<std::string> lines_in(const char* name) const
    {
        const auto bytes = files->get(work / "Base" / name);
        // A file the engine has saved is RTF, and one it never saved is still plain text; a
        // missing file gives an empty list.
        return bytes ? (is_rtf(*bytes) ? read_rtf(*bytes) : split_lines(*bytes)) : std::vector<std::string>{};
    }
};

TEST_F(InMemory, TurnsLearnIntoTheFilesInMemoryAndNothingTouchesTheDisk)
{
    put_lines("Povtor.Dat", cp_lines({"Ты повторяешься."}));
    put_lines("X.Dat", cp_lines({"Не груби."}));
    put_lines("BigString.Dat", cp_lines({"Слишком длинно."}));
    put_lines("Pause.Dat", cp_lines({"Ау!"}));
    put_lines("W1.Dat", cp_lines({"Как дела?"}));
    put_lines("w2.dat", cp_lines({"Привет."}));  // found whatever its spelling
    put_lines("Words.Dat", {"H"});

    std::uint32_t ms = 1000;
    // The random source always returns 1000, so each turn's choice is the same on every run.
    Random random{[&ms] { return ms; }};
    Dialogue dialogue{context, random};
    RecordingHost host;
    for (const char* phrase : {"привет", "как дела?", "хорошо"}) {
        host.input = cp(phrase);
        dialogue.say(host);
    }

    EXPECT_EQ(lines_in("w2.dat"), cp_lines({"Привет.", "Как дела?"}));
    EXPECT_EQ(lines_in("W1.Dat"), cp_lines({"Как дела?", "Хорошо."}));
    EXPECT_EQ(lines_in("Words.Dat"), cp_lines({"H", "ХОРОШО.^", "КАК ДЕЛА?^Хорошо.;"}));
    EXPECT_FALSE(files->get(work / "Base" / "W2.Dat"));  // no second spelling made
    EXPECT_FALSE(fs::exists("/nowhere-on-disk"));
}

TEST_F(InMemory, FailuresAndStampsAreThoseOfAFileSystem)
{
    // A folder named like a data file must fail to open or be written, just as it would on disk.
    files->make_folder(work / "Base" / "Folder.Dat");
    files->put(work / "Base" / "Words.Dat", "old");

    EXPECT_EQ(file_error_of([&] { read_file(context, "Base\\Missing.Dat"); }),
              "Cannot open file Base\\Missing.Dat");
    EXPECT_EQ(file_error_of([&] { read_file(context, "Base\\Folder.Dat"); }),
              "Cannot open file Base\\Folder.Dat");
    // These writes fail for four reasons: the target is a folder, the parent folder is missing,
    // the path has a final separator, or the path is empty. None may change the old file or count
    // as a write.
    for (const char* program : {"Base\\Folder.Dat", "Base\\Missing\\Words.Dat", "Base\\Words.Dat\\", ""})
        EXPECT_EQ(file_error_of([&] { write_file(context, program, "new"); }),
                  std::string("Cannot create file ") + program);
    EXPECT_EQ(*files->get(work / "Base" / "Words.Dat"), "old");
    EXPECT_EQ(files->writes(), 0u);

    // Every version of a file has a stamp of its own, also when its size
    // stays: the file cache sees a change from outside.
    const auto first = context.files().stamp(work / "Base" / "Words.Dat");
    EXPECT_EQ(context.rich_files().read("Base\\Words.Dat"), std::vector<std::string>{"old"});
    files->put(work / "Base" / "Words.Dat", "new");
    const auto second = context.files().stamp(work / "Base" / "Words.Dat");
    ASSERT_TRUE(first && second);
    // "old" and "new" are both three bytes, so only the stamp lets the cache see the change.
    EXPECT_NE(*first, *second);
    EXPECT_EQ(context.rich_files().read("Base\\Words.Dat"), std::vector<std::string>{"new"});
    // The lower-case path reaches the existing file; `writes()` counts it as the only successful
    // write.
    write_file(context, "base\\words.dat", "saved");
    EXPECT_EQ(read_file(context, "Base\\Words.Dat"), "saved");
    EXPECT_EQ(files->writes(), 1u);
}

}  // namespace
}  // namespace tarsel::test
