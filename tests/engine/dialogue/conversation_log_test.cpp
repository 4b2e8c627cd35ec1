/*
 * Tests the conversation log: log_block's fixed line layout, learned_phrase_count reading the
 * knowledge base, and append_conversation_log adding one block per call to Base/Log.Tarsel, or
 * nothing when a file it needs is missing. expected_block rebuilds the layout by hand, so each
 * test can compare whole line lists.
 */
#include "engine/dialogue/conversation_log.h"

#include "engine_fixture.h"

namespace tarsel::test {
namespace {

// Six lines come before the transcript: a blank line, an 80-dash rule, the indented date and time
// framed by 30 underscores and 30 tildes, and the phrase count. A 53-character '=' rule closes the
// block.
std::vector<std::string> expected_block(std::string_view date, std::string_view time, std::size_t count,
                                        const std::vector<std::string>& transcript)
{
    const std::string indent(22, ' ');
    std::vector<std::string> lines = {
        "",
        std::string(80, '-'),
        indent + std::string(30, '_'),
        indent + cp("Дата - ") + std::string(date) + "   |   " + cp("Время -") + std::string(time),
        indent + std::string(30, '~'),
        cp("//Загружено фраз выученных программой: ") + std::to_string(count),
    };
    lines.insert(lines.end(), transcript.begin(), transcript.end());
    lines.push_back(std::string(53, '='));
    return lines;
}

TEST(LogBlock, Lines)
{
    const auto transcript = cp_lines({"USER:     Привет.", "CPU:     Здравствуй."});
    EXPECT_EQ(log_block("17.03.2024", "12:34:56", 41, LineList(transcript)).lines(),
              expected_block("17.03.2024", "12:34:56", 41, transcript));
    // Without a transcript the count line meets the closing rule.
    const auto empty = log_block("1/2/24", "1:02:03 PM", 0, LineList()).lines();
    // 6 header lines + 0 transcript lines + the closing rule = 7.
    ASSERT_EQ(empty.size(), 7u);
    EXPECT_EQ(empty[5], cp("//Загружено фраз выученных программой: 0"));
    EXPECT_EQ(empty[6], std::string(53, '='));
}

class ConversationLogTest : public WorkDirTest {};

TEST_F(ConversationLogTest, LearnedPhraseCount)
{
    // clang-format off
    const std::vector<std::pair<std::vector<std::string>, std::size_t>> cases = {
        {{}, 0}, {{"H"}, 0}, {{"H", "А.^", "Б.^Да.;"}, 2}};
    // clang-format on
    for (const auto& [lines, count] : cases) {
        // The first line is a header and is not counted: {"H", "А.^", "Б.^Да.;"} gives 2, and an
        // empty file or a header alone gives 0.
        write_rich("Base/words.DAT", lines);
        EXPECT_EQ(learned_phrase_count(context), count);
    }
    std::filesystem::remove("Base/words.DAT");
    EXPECT_EQ(file_error_of([&] { learned_phrase_count(context); }), "Cannot open file Base\\Words.dat");
}

TEST_F(ConversationLogTest, EveryExitAppendsOneBlock)
{
    write_bytes("Base/Log.Tarsel", "");
    write_plain("Base/Words.Dat", {"H", "А.^", "Б.^"});
    const LineList first(cp_lines({"USER:     Привет.", "CPU:     Ну."}));
    append_conversation_log(context, "01.02.2024", "10:00:00", first);
    write_plain("Base/Words.Dat", {"H", "А.^", "Б.^", "В.^"});
    // The count is read at each append, so the second block reports 3 once Words.Dat has gained
    // "В.^".
    append_conversation_log(context, "02.02.2024", "11:00:00", LineList());

    auto expected = expected_block("01.02.2024", "10:00:00", 2, first.lines());
    const auto second = expected_block("02.02.2024", "11:00:00", 3, {});
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_EQ(lines_of("Base/Log.Tarsel"), expected);
    // The log stays in rich text after appends.
    EXPECT_TRUE(is_rtf(bytes_of("Base/Log.Tarsel")));
}

TEST_F(ConversationLogTest, FailuresWriteNothing)
{
    // Words.Dat exists here, so the only failure is the missing log, and the append does not
    // create it.
    write_plain("Base/Words.Dat", {"H"});
    EXPECT_EQ(file_error_of([&] { append_conversation_log(context, "d", "t", LineList()); }),
              "Cannot open file Base\\Log.Tarsel");
    EXPECT_FALSE(std::filesystem::exists("Base/Log.Tarsel"));

    write_plain("Base/Log.Tarsel", {"old"});
    std::filesystem::remove("Base/Words.Dat");
    // With the log present but Words.Dat gone, the count fails before any write, so the log keeps
    // its old bytes.
    EXPECT_EQ(file_error_of([&] { append_conversation_log(context, "d", "t", LineList()); }),
              "Cannot open file Base\\Words.dat");
    EXPECT_EQ(bytes_of("Base/Log.Tarsel"), "old\r\n");
}

}  // namespace
}  // namespace tarsel::test
