// What the bot knows as JSON and TSV, and back into the files.
#include "engine/training/knowledge_export.h"

#include "engine_fixture.h"

namespace tarsel::test {
namespace {

// One knowledge-base line and what it should parse to; phrase and replies are only checked when
// entry is true.
struct ItemCase {
    const char* line;
    bool entry;
    const char* phrase;
    std::vector<const char*> replies;
};

// Lines that parse as entries split into an upper-case pattern before the first '^' and replies
// each ended by ';'. Any other line is kept whole. item_line must rebuild the original bytes
// either way. In "^^x;;" the search for '^' starts after the first character, so the pattern is
// "^" and the replies are "x" and "".
TEST(KnowledgeItem, SplitsEntriesAndKeepsEveryOtherLine)
{
    // clang-format off
    const ItemCase cases[] = {
        {"КАК ДЕЛА?^Хорошо.;А у тебя?;", true, "КАК ДЕЛА?", {"Хорошо.", "А у тебя?"}},
        {"ПРИВЕТ.^", true, "ПРИВЕТ.", {}},
        {"А;Б.^Да.;", true, "А;Б.", {"Да."}},        // ";" in the pattern
        {"ДА.^;).;", true, "ДА.", {"", ")."}},        // a reply that began with ";"
        {"^^x;;", true, "^", {"x", ""}},              // the first character belongs to the pattern
        {"А^Б.^", false, nullptr, {}},                // text after the last ";"
        {"НУ.^Да.;ещё", false, nullptr, {}},
        {"ПРИВЕТ.", false, nullptr, {}},              // no pattern
        {"", false, nullptr, {}},
    };
    // clang-format on
    for (const ItemCase& c : cases) {
        SCOPED_TRACE(c.line);
        const KnowledgeItem item = knowledge_item(cp(c.line));
        // item.line holds a value exactly when the line is not an entry, so its absence marks an
        // entry.
        EXPECT_EQ(!item.line.has_value(), c.entry);
        if (c.entry) {
            EXPECT_EQ(item.phrase, cp(c.phrase));
            EXPECT_EQ(item.replies, cp_lines(c.replies));
        }
        // The round trip is checked for every case, kept lines included, so nothing is lost
        // between item and line.
        EXPECT_EQ(item_line(item), cp(c.line));
    }
}

// Every byte value but CR and LF survives the way through UTF-8 JSON.
TEST(KnowledgeJson, RoundTripsEveryLine)
{
    // Every byte but CR and LF, because a line break cannot be stored in a line.
    std::string all_bytes;
    for (int b = 0; b < 256; ++b) {
        if (b != '\r' && b != '\n')
            all_bytes += static_cast<char>(b);
    }
    const std::vector<std::string> words = {
        "header", cp("КАК ДЕЛА?^Хорошо.;А у тебя?;"), cp("ДА.^;).;"), all_bytes,
        "",       cp("Ё^") + "\x98;\x01\x1F\"\\;",
    };
    const std::string json = knowledge_json(words);
    // The JSON is UTF-8, so the Windows-1251 line shows up as the same Cyrillic text as the UTF-8
    // literal here, one entry per line indented by two spaces.
    EXPECT_TRUE(
        json.starts_with("[\n  {\"phrase\":\"КАК ДЕЛА?\",\"replies\":[\"Хорошо.\",\"А у тебя?\"]},\n"))
        << json;
    const KnowledgeDocument doc = parse_knowledge_json(json);
    EXPECT_TRUE(doc.has_knowledge);
    // An array document carries no header, only knowledge.
    EXPECT_FALSE(doc.has_header);
    std::vector<std::string> back = {"header"};
    for (const KnowledgeItem& item : doc.knowledge)
        back.push_back(item_line(item));
    EXPECT_EQ(back, words);
    // Every byte of the source lines came from Windows-1251, so none counts as unmappable on the
    // way back.
    EXPECT_EQ(doc.unmappable, 0u);
    EXPECT_EQ(knowledge_json({"header"}), "[]\n");
}

// Messages are matched as substrings; the prefixes such as "[0].phrase" or "knowledge[0].phrase"
// give the path where reading stopped.
TEST(KnowledgeJson, Errors)
{
    // clang-format off
    const std::pair<const char*, const char*> cases[] = {
        {"[{\"phrase\": \"А\"}", "parse error at line 1, column 18: syntax error"},
        {"\"text\"", "neither an array of entries nor an object of lists"},
        {"[1]", "[0]: not an object"},
        {"[{\"phrase\": 5}]", "[0].phrase: not a string"},
        {"[{\"replies\": []}]", "[0]: no \"phrase\""},
        {"[{\"phrase\": \"\"}]", "[0].phrase: empty"},
        {"[{\"phrase\": \"А^Б\"}]", "[0].phrase: \"^\" after the first character would end the phrase early"},
        {"[{\"phrase\": \"А\", \"replies\": [\"Да; нет\"]}]", "[0].replies[0]: \";\" ends a reply"},
        {"[{\"phrase\": \"А\", \"replies\": \"Да\"}]", "[0].replies: not an array"},
        {"[{\"phrase\": \"А\", \"extra\": 1}]", "[0]: unknown key \"extra\""},
        {"[{\"line\": \"А\", \"phrase\": \"Б\"}]", "[0]: \"line\" stands alone"},
        {"[{\"line\": \"А\\nБ\"}]", "[0].line: a line break cannot be stored"},
        {"{\"questions\": [\"А\", 1]}", "questions[1]: not a string"},
        {"{\"stuff\": []}", "unknown key \"stuff\""},
        {"{\"header\": \"H\"}", "header: given without \"knowledge\""},
        {"{\"knowledge\": [{\"phrase\": 1}]}", "knowledge[0].phrase: not a string"},
    };
    // clang-format on
    for (const auto& [json, message] : cases) {
        SCOPED_TRACE(json);
        try {
            parse_knowledge_json(json);
            // Reached only if parsing returned, which means an invalid document was accepted.
            ADD_FAILURE() << "no error";
        } catch (const ImportError& e) {
            EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
        }
    }
    // Characters that Windows-1251 lacks are counted, with the first place.
    const KnowledgeDocument doc = parse_knowledge_json("{\"questions\": [\"А\", \"日本?\"]}");
    // The two characters the code page lacks each count, while the "?" that was typed is not
    // counted.
    EXPECT_EQ(doc.unmappable, 2u);
    EXPECT_EQ(doc.first_unmappable, "questions[1]");
    // Each unmappable character becomes '?', so "日本?" reads back as three question marks.
    EXPECT_EQ(doc.lists.at(0).lines, cp_lines({"А", "???"}));
}

TEST(KnowledgeTsv, OneReplyALine)
{
    const std::vector<std::string> words = {"H", cp("КАК ДЕЛА?^Хорошо.;А\tу\\тебя?;"), cp("ПРИВЕТ.^"),
                                            cp("мусор")};
    // An entry gives one row per reply, or one row with an empty reply when it has none. Tab and
    // backslash inside text are written as \t and \\.
    EXPECT_EQ(knowledge_tsv(words),
              "phrase\treply\n"
              "КАК ДЕЛА?\tХорошо.\n"
              "КАК ДЕЛА?\tА\\tу\\\\тебя?\n"
              "ПРИВЕТ.\t\n");
}

class ImportTest : public WorkDirTest {
protected:
    void SetUp() override
    {
        WorkDirTest::SetUp();
        // Each test starts from the base files; individual files are then overwritten as the case
        // needs.
        write_base_files();
    }
    ImportResult import(const char* json, ImportMode mode)
    {
        // The JSON is parsed in full before import_knowledge sees it, so parse errors throw before
        // any file is touched.
        return import_knowledge(context, parse_knowledge_json(json), mode);
    }
};

TEST_F(ImportTest, MergeAddsWhatIsMissing)
{
    write_plain("Base/Words.Dat", cp_lines({"H", "ДА.^Нет.;", "НУ.^", "НУ.^Ага.;"}));
    write_plain("Base/W1.Dat", cp_lines({"Что?", "Как дела?"}));
    const char* json = R"({
        "knowledge": [
            {"phrase": "ДА.", "replies": ["Нет.", "Ага."]},
            {"phrase": "привет.", "replies": ["Здравствуй.", "Здравствуй."]},
            {"phrase": "НУ.", "replies": ["Ага."]},
            {"line": "мусор"}
        ],
        "questions": ["Как дела?", "Что?", "Где?", "Где?"],
        "repeat": ["Ты повторяешься.", "Опять?"]
    })";
    // The changed "ДА." line moves to the end with "Ага." appended, and "привет." is upper-cased
    // into a new pattern with its duplicate reply filed once.
    const ImportResult first = import(json, ImportMode::Merge);
    // "Ага." stands under the second line of "НУ.": it is there.
    EXPECT_EQ(lines_of("Base/Words.Dat"),
              cp_lines({"H", "НУ.^", "НУ.^Ага.;", "ДА.^Нет.;Ага.;", "ПРИВЕТ.^Здравствуй.;"}));
    // Every line of the lists counts, line 0 included.
    EXPECT_EQ(lines_of("Base/W1.Dat"), cp_lines({"Что?", "Как дела?", "Где?"}));
    EXPECT_EQ(lines_of("Base/Povtor.Dat"), cp_lines({"Ты повторяешься.", "Опять?"}));
    EXPECT_EQ(first.new_patterns, 1u);
    EXPECT_EQ(first.replies_filed, 2u);
    EXPECT_EQ(first.pool_lines, 2u);
    // The {"line": "мусор"} item is counted here rather than written.
    EXPECT_EQ(first.lines_not_merged, 1u);
    // The lists are written before the knowledge base, with paths in backslash form.
    EXPECT_EQ(first.files_written,
              (std::vector<std::string>{"Base\\W1.Dat", "Base\\Povtor.Dat", "Base\\Words.Dat"}));

    // A second merge finds nothing missing and writes nothing.
    const std::string words = bytes_of("Base/Words.Dat");
    const ImportResult second = import(json, ImportMode::Merge);
    EXPECT_TRUE(second.files_written.empty());
    EXPECT_EQ(bytes_of("Base/Words.Dat"), words);
}

TEST_F(ImportTest, ReplaceRewritesTheFilesItGives)
{
    write_plain("Base/Words.Dat", cp_lines({"Мой заголовок", "ДА.^Нет.;"}));
    const std::string w1 = bytes_of("Base/W1.Dat");

    // Without a header the knowledge base keeps its own line 0.
    import(R"([{"phrase": "НУ.", "replies": ["Ага."]}])", ImportMode::Replace);
    EXPECT_EQ(lines_of("Base/Words.Dat"), cp_lines({"Мой заголовок", "НУ.^Ага.;"}));
    EXPECT_EQ(bytes_of("Base/W1.Dat"), w1);

    // A null header: the document's knowledge base had no line at all.
    import(R"({"header": null, "knowledge": [], "statements": ["Ага."]})", ImportMode::Replace);
    EXPECT_EQ(bytes_of("Base/Words.Dat"), write_rtf({}));
    // The same lines as before: the file is not rewritten (it stays plain).
    EXPECT_FALSE(is_rtf(bytes_of("Base/W2.Dat")));

    // Everything is loaded before anything is written.
    std::filesystem::remove("Base/Words.Dat");
    write_plain("Base/W2.Dat", cp_lines({"Ага."}));
    // Replace with a header builds Words.Dat from the document alone, so the removed file is not
    // needed.
    EXPECT_NO_THROW(
        import(R"({"header": "H", "knowledge": [], "statements": ["Угу."]})", ImportMode::Replace));
    EXPECT_EQ(lines_of("Base/Words.Dat"), cp_lines({"H"}));
    std::filesystem::remove("Base/W1.Dat");
    const std::string w2 = bytes_of("Base/W2.Dat");
    // Merge must load W1.Dat, which is now missing. The error is raised while loading, so W2.Dat
    // below keeps its bytes.
    EXPECT_EQ(
        file_error_of([&] { import(R"({"questions": ["А?"], "statements": ["Б."]})", ImportMode::Merge); }),
        "Cannot open file Base\\W1.Dat");
    EXPECT_EQ(bytes_of("Base/W2.Dat"), w2);
}

TEST_F(ImportTest, Stats)
{
    write_rich("Base/Words.Dat", cp_lines({"H", "ДА.^Нет.;Ага.;", "НУ.^", "мусор"}));
    // A missing list file is reported through exists, not as an error.
    std::filesystem::remove("Base/Pause.Dat");
    const KnowledgeStats s = knowledge_stats(context);
    EXPECT_TRUE(s.words.rtf);
    // The line count includes the header, which is not counted as an entry or as an other line.
    EXPECT_EQ(s.words.lines, 4u);
    EXPECT_EQ(s.words.bytes, bytes_of("Base/Words.Dat").size());
    // "ДА." and "НУ." are entries, one of them with two replies; "мусор" is the single other line.
    EXPECT_EQ(s.entries, 2u);
    EXPECT_EQ(s.with_replies, 1u);
    EXPECT_EQ(s.replies, 2u);
    EXPECT_EQ(s.other_lines, 1u);
    // Seven list files are reported in a fixed order; W1.Dat comes first and Pause.Dat is at index
    // 5.
    ASSERT_EQ(s.lists.size(), 7u);
    EXPECT_STREQ(s.lists[0].file, "Base\\W1.Dat");
    EXPECT_FALSE(s.lists[0].rtf);
    EXPECT_EQ(s.lists[0].lines, 1u);
    EXPECT_FALSE(s.lists[5].exists);  // Pause.Dat
}

}  // namespace
}  // namespace tarsel::test
