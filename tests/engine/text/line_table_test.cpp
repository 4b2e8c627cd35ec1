// The line table that kept files live in: lines are views into shared text
// blocks, so a copy must never see another table's changes, and its line
// rules must be those of the line list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/rtf/rtf.h"
#include "engine/store/line_list.h"
#include "engine/text/big_memory.h"
#include "engine/text/line_table.h"

namespace tarsel {
namespace {

using Lines = std::vector<std::string>;

TextBuffer buffer_of(std::string_view bytes)
{
    TextBuffer b(bytes.size());
    b.append(bytes);
    return b;
}

// Plain text is split exactly as the line list splits it.
TEST(LineTable, SplitsPlainTextAsTheLineListDoes)
{
    // clang-format off
    const std::string cases[] = {
        "", "a", "a\r\n", "a\r\nb", "a\rb\nc\r\nd", "\r\n", "\n\r", "a\r\r\nb", "a\r\n\r\nb\r\n",
        std::string("a\0b\0", 4),
    };
    // clang-format on
    for (const std::string& text : cases)
        EXPECT_EQ(LineTable::split(buffer_of(text)).to_vector(), split_lines(text))
            << testing::PrintToString(text);
}

// Copies share the text of their lines; adding and removing lines in one
// copy leaves the others as they were, also when both add into the room
// left in the block they share.
TEST(LineTable, CopiesChangeIndependently)
{
    TextBuffer text(1024);  // room for added lines after the text
    text.append("zeroonetwo");
    LineEnds ends{4, 7, 10};
    const LineTable kept = LineTable::adopt(std::move(text), ends);

    LineTable a = kept;
    a.add("three");
    a.remove(0);
    LineTable b = kept;
    b.add("other\r\nlines");
    b.push_back(b[1]);  // a line of the table itself, added again

    EXPECT_EQ(kept, (Lines{"zero", "one", "two"}));
    EXPECT_EQ(a, (Lines{"one", "two", "three"}));
    EXPECT_EQ(b, (Lines{"zero", "one", "two", "other", "lines", "one"}));
    EXPECT_EQ(a.text(), "one\r\ntwo\r\nthree\r\n");
}

// The line list's rules: add splits at line breaks and adds one line for
// empty text; an index outside the table reads "" and removes nothing.
TEST(LineTable, FollowsTheLineListRules)
{
    LineTable t;
    t.add("");
    t.add("a\r\nb\rc\nd");
    t.add("e\r\n");
    t.remove(7);
    t.remove(-1);
    EXPECT_EQ(t, (Lines{"", "a", "b", "c", "d", "e"}));
    EXPECT_EQ(t.line(6), "");
    EXPECT_EQ(t.line(-1), "");
    // Lines added one by one, far beyond one block of room.
    LineTable many;
    Lines expected;
    for (int i = 0; i < 20000; ++i) {
        expected.push_back(std::string(static_cast<std::size_t>(i % 50), 'x') + std::to_string(i));
        many.push_back(expected.back());
    }
    EXPECT_EQ(many, expected);
}

// A large table is written with the escaping a few pieces ahead on a
// second thread: the document is the one-piece writer's, and a sink that
// fails stops the writing with its error.
TEST(LineTable, LargeTableWritesTheSameDocument)
{
    LineTable table;
    for (int i = 0; i < 60000; ++i)
        table.push_back("\xCF\xF0\xE8\xE2\xE5\xF2 {" + std::to_string(i) + "}\t\\");
    table.push_back(std::string(3 << 20, '\xE9'));  // longer than a piece
    std::string pieces;
    write_rtf(table, [&](std::string_view piece) { pieces.append(piece); });
    EXPECT_EQ(pieces, write_rtf(table.to_vector()));

    int calls = 0;
    EXPECT_THROW(write_rtf(table,
                           [&](std::string_view) {
                               if (++calls == 2)
                                   throw std::runtime_error("disk full");
                           }),
                 std::runtime_error);
    EXPECT_EQ(calls, 2);
}

}  // namespace
}  // namespace tarsel
