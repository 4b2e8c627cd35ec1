/*
 * Tests for `split_lines` and `LineList`. Text splits at CRLF, at a lone CR and at a lone LF, and
 * a final break adds no line. Access or removal outside the list is harmless: it gives an empty
 * line or changes nothing. `text()` ends each line with CRLF, so `set_text` reads it back exactly.
 * Plain files are found whatever the case of their path and may start with a UTF-8 mark. A rich
 * file becomes RTF at its first save. A failed load throws `FileError` and leaves the list as it
 * was.
 */
#include <gtest/gtest.h>

#include <functional>

#include "engine/rtf/rtf.h"
#include "engine/store/errors.h"
#include "engine/store/line_list.h"
#include "io_test_support.h"

namespace tarsel {
namespace {

using Lines = std::vector<std::string>;

// A final break closes a line without starting another, so "a\r\n" is one line. "\n\r" gives two
// empty lines: the LF ends the first and the lone CR ends the second. "a\r\r\nb" gives a, "" and
// b, because the lone CR and the CRLF are separate breaks.
TEST(SplitLines, BreaksAtCrLfLoneCrAndLoneLf)
{
    // clang-format off
    struct Case { std::string text; Lines lines; };
    const Case cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\r\n", {"a"}},
        {"a\r\nb", {"a", "b"}},
        {"a\rb\nc\r\nd", {"a", "b", "c", "d"}},
        {"\r\n", {""}},
        {"\r\n\r\n", {"", ""}},
        {"\n\r", {"", ""}},          // LF then a lone CR: two breaks
        {"a\r\r\nb", {"a", "", "b"}},
        {"a\r\n\r\nb\r\n", {"a", "", "b"}},
        {"  lead\r\ntrail  ", {"  lead", "trail  "}},
        {std::string("a\0b\0", 4), {std::string("a\0b\0", 4)}},  // NUL bytes are text
    };
    // clang-format on
    for (const auto& c : cases)
        EXPECT_EQ(split_lines(c.text), c.lines) << testing::PrintToString(c.text);
}

TEST(LineList, LineOutsideTheListIsEmpty)
{
    const LineList list(Lines{"zero", "one"});
    EXPECT_EQ(list.line(1), "one");
    // Indices past the end and negative ones, down to the most negative `ptrdiff_t`, all give an
    // empty line.
    for (std::ptrdiff_t i : {std::ptrdiff_t{2}, std::ptrdiff_t{1000}, std::ptrdiff_t{-1}, PTRDIFF_MIN})
        EXPECT_EQ(list.line(i), "") << i;
    EXPECT_EQ(LineList().line(0), "");
}

TEST(LineList, AddSplitsAtLineBreaksAndAddsOneLineForEmptyText)
{
    LineList list;
    // Empty text adds one empty line. "e\r\n" adds only "e", since its final break adds nothing,
    // and "\r\n" adds a single empty line.
    list.add("");
    list.add("a\r\nb\rc\nd");
    list.add("e\r\n");
    list.add("\r\n");
    EXPECT_EQ(list.lines(), (Lines{"", "a", "b", "c", "d", "e", ""}));
}

TEST(LineList, RemoveOutsideTheListChangesNothing)
{
    LineList list(Lines{"a", "b", "c"});
    // With three lines, index 3 is one past the end; it and -1 are both ignored.
    list.remove(3);
    list.remove(-1);
    EXPECT_EQ(list.lines(), (Lines{"a", "b", "c"}));
    list.remove(1);
    EXPECT_EQ(list.lines(), (Lines{"a", "c"}));
    list.remove(1);
    list.remove(0);
    EXPECT_TRUE(list.empty());
    list.remove(0);
    EXPECT_TRUE(list.empty());
}

TEST(LineList, TextEndsEveryLineWithCrLfAndSetTextReadsItBack)
{
    LineList list(Lines{"", "a", "", " b "});
    // The last line ends with CRLF too, and `set_text` adds no line for that final break, so the
    // copy equals the original.
    EXPECT_EQ(list.text(), "\r\na\r\n\r\n b \r\n");
    LineList copy;
    copy.set_text(list.text());
    EXPECT_EQ(copy, list);
    EXPECT_EQ(LineList().text(), "");

    // `set_text` replaces the earlier lines rather than appending to them.
    copy.set_text("x\ny");  // replaces, no final break needed
    EXPECT_EQ(copy.lines(), (Lines{"x", "y"}));
    copy.set_text("");
    EXPECT_TRUE(copy.empty());
}

class LineListFiles : public io_test::ScratchDirTest {};

TEST_F(LineListFiles, PlainFilesUseCrLfAndAcceptLoneBreaks)
{
    // The path is given in another case than the file's own spelling, and the file mixes lone CR,
    // lone LF and CRLF. The save writes every line back with CRLF, the last one included.
    put("Base/ReadMe.Txt", "one\rtwo\nthree\r\n\r\nfive");
    LineList list;
    list.load_plain(context, "BASE\\readme.txt");
    EXPECT_EQ(list.lines(), (Lines{"one", "two", "three", "", "five"}));

    list.save_plain(context, "Base\\ReadMe.Txt");
    EXPECT_EQ(get("Base/ReadMe.Txt"), "one\r\ntwo\r\nthree\r\n\r\nfive\r\n");

    LineList empty;
    // An empty list saves as an empty file, not as a single line break.
    empty.save_plain(context, "Base\\Empty.Txt");
    EXPECT_EQ(get("Base/Empty.Txt"), "");
}

TEST_F(LineListFiles, PlainFilesWithTheUtf8ByteOrderMarkAreUtf8)
{
    // clang-format off
    struct Case { const char* what; std::string bytes; Lines lines; };
    const Case cases[] = {
        {"UTF-8 with the mark, LF ends", "\xEF\xBB\xBF\xD0\x9F\xD1\x80\xD0\xB8\n\xE2\x84\x96 5\n",
         {"\xCF\xF0\xE8", "\xB9 5"}},
        {"outside Windows-1251, invalid UTF-8", "\xEF\xBB\xBF\xF0\x9F\x98\x80|\xC3\xA9|\xFF|\xE2\x80\x86\r\n",
         {"?|?|?| "}},
        {"the mark alone", "\xEF\xBB\xBF", {}},
        {"no mark: Windows-1251, UTF-8 lookalikes included", "\xD0\x9F\xEF\xBB\xBF\r\n", {"\xD0\x9F\xEF\xBB\xBF"}},
    };
    // clang-format on
    for (const auto& c : cases) {
        // Each case is read both plain and rich, because a file that is not RTF is read by the
        // same plain rules either way. Without the mark, the bytes stay as they are even when they
        // look like UTF-8.
        put("Base/W1.Dat", c.bytes);
        LineList plain;
        plain.load_plain(context, "Base\\W1.Dat");
        EXPECT_EQ(plain.lines(), c.lines) << c.what;
        LineList rich;
        rich.load_rich(context, "Base\\W1.Dat");
        EXPECT_EQ(rich.lines(), c.lines) << c.what;
    }

    // The first save makes it an RTF document like any plain file.
    put("Base/W2.Dat", "\xEF\xBB\xBF\xD0\x94\xD0\xB0.\r\n");
    LineList pool;
    pool.load_rich(context, "Base\\W2.Dat");
    // Saving converts the file to RTF, and reading it again gives the line as it was converted on
    // loading.
    pool.save_rich(context, "Base\\W2.Dat");
    EXPECT_TRUE(is_rtf(get("Base/W2.Dat")));
    LineList again;
    again.load_rich(context, "Base\\W2.Dat");
    EXPECT_EQ(again.lines(), (Lines{"\xC4\xE0."}));
}

TEST_F(LineListFiles, RichFilesAreRtfFromTheFirstSaveOn)
{
    // A plain knowledge base is read with the plain rules...
    put("Base/Words.Dat", "\xC7\xC0\xC3\xCE\xCB\xCE\xC2\xCE\xCA\r\n\xCF\xD0\xC8\xC2\xC5\xD2.^1\r\n");
    LineList list;
    list.load_rich(context, "Base\\Words.dat");
    EXPECT_EQ(list.lines(), (Lines{"\xC7\xC0\xC3\xCE\xCB\xCE\xC2\xCE\xCA", "\xCF\xD0\xC8\xC2\xC5\xD2.^1"}));

    // ...and written back as RTF that reads back to the same lines, with
    // empty lines, leading spaces and RTF's own special characters intact.
    list.add("");
    list.add("   \xEF\xF0\xE8\xE2\xE5\xF2 {\\par} \\'e0\t!");
    list.add("");
    list.save_rich(context, "Base\\Words.dat");
    EXPECT_TRUE(is_rtf(get("Base/Words.Dat")));

    // "stale" shows that `load_rich` replaces the list's lines rather than adding to them.
    LineList again(Lines{"stale"});
    again.load_rich(context, "base\\words.dat");
    EXPECT_EQ(again, list);
}

TEST_F(LineListFiles, EmptyLogGetsABlockThatBeginsWithAnEmptyLine)
{
    put("Base/Log.Tarsel", "");
    LineList log;
    log.load_rich(context, "Base\\Log.Tarsel");
    EXPECT_TRUE(log.empty());
    // The block starts with an empty line, and that line must survive the round trip as the first
    // line of an empty log.
    log.add("");
    log.add("USER:     \xCF\xF0\xE8\xE2\xE5\xF2.");
    log.save_rich(context, "Base\\Log.Tarsel");

    LineList again;
    again.load_rich(context, "Base\\Log.Tarsel");
    EXPECT_EQ(again.lines(), (Lines{"", "USER:     \xCF\xF0\xE8\xE2\xE5\xF2."}));
}

TEST_F(LineListFiles, FailedLoadThrowsAndKeepsTheContent)
{
    // The list holds content beforehand so each failed load can be checked to leave it untouched.
    LineList list(Lines{"kept"});
    const std::function<void(std::string_view)> loads[] = {
        [&](std::string_view path) { list.load_plain(context, path); },
        [&](std::string_view path) { list.load_rich(context, path); },
    };
    for (const auto& load : loads) {
        try {
            load("Base\\Missing.Dat");
            ADD_FAILURE() << "no error";
        } catch (const FileError& e) {
            EXPECT_STREQ(e.what(), "Cannot open file Base\\Missing.Dat");
        }
        EXPECT_EQ(list.lines(), Lines{"kept"});
    }
    try {
        // Saving gives its own message, "Cannot create", which is not the one loading gives.
        list.save_rich(context, "Base\\Missing.Dat");
        ADD_FAILURE() << "no error";
    } catch (const FileError& e) {
        EXPECT_STREQ(e.what(), "Cannot create file Base\\Missing.Dat");
    }
}

}  // namespace
}  // namespace tarsel
