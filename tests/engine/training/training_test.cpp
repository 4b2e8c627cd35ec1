// Training from transcripts: it must leave the knowledge base and the pools
// exactly as the Say turns it stands for, answered from the pools; reading
// plain transcripts and the conversation log; checkpoints.
#include "engine/training/training.h"

#include <random>

#include "engine/dialogue/conversation_log.h"
#include "engine_fixture.h"

namespace tarsel::test {
namespace {

namespace fs = std::filesystem;

using Conversations = std::vector<std::vector<std::string>>;  // UTF-8

// A transcript file's text: one line per phrase, a blank line between
// conversations.
std::string transcript_text(const Conversations& conversations)
{
    std::string text;
    for (const auto& conversation : conversations) {
        if (!text.empty())
            text += "\n";
        for (const auto& line : conversation)
            text += line + "\n";
    }
    return text;
}

// The window's side of a turn, keeping only the line that the turn shows for
// the user's phrase.
class ShownHost : public DialogueHost {
public:
    std::string input;
    std::string shown;
    bool cpu_cpu_mode() const override { return false; }
    std::string input_text() const override { return input; }
    std::string previous_line() const override { return {}; }
    std::string exchange_path() const override { return files::kExchangeRead; }
    void play(Cue) override {}
    void add_user_line(const std::string& s) override { shown = s; }
    void add_reply_line(const std::string&) override {}
    void add_idle_remark(const std::string&) override {}
    void clear_input() override { input.clear(); }
    void start_farewell() override {}
};

struct Files {
    std::vector<std::string> words, questions, statements;  // UTF-8; no lines: a 0-byte file
    bool rtf = false;                                       // as the program writes them; else plain text
};

class TrainingTest : public WorkDirTest {
protected:
    const fs::path turns_dir_ = fs::path(dir_) / "turns";
    EngineContext turns_context_{turns_dir_, turns_dir_ / "drives"};

    static void write_files(const fs::path& dir, const Files& f)
    {
        fs::create_directories(dir / "Base");
        const std::pair<const char*, const std::vector<std::string>*> all[] = {
            {"Words.Dat", &f.words}, {"W1.Dat", &f.questions}, {"W2.Dat", &f.statements}};
        for (const auto& [name, lines] : all) {
            std::vector<std::string> cp1251;
            for (const auto& l : *lines)
                cp1251.push_back(cp(l));
            if (f.rtf && !cp1251.empty())
                write_rich(dir / "Base" / name, cp1251);
            else
                write_plain(dir / "Base" / name, cp1251);
        }
    }

    // The conversations as Say turns in the turns folder: the person types
    // each line after the bot said the line before as the turn showed it.
    void run_turns(const Conversations& conversations)
    {
        Random random([] { return 4321u; });
        Dialogue dialogue(turns_context_, random);
        dialogue.set_pools_answer_every_turn(true);
        ShownHost host;
        for (const auto& conversation : conversations) {
            std::string previous;
            for (const auto& line : conversation) {
                dialogue.state().last_reply = previous;
                dialogue.state().last_reply_shown = previous;
                host.input = cp(line);
                EXPECT_EQ(dialogue.say(host), ReplySource::Pool) << line;
                previous = host.shown;
            }
        }
    }

    TrainingCounts run_training(const Conversations& conversations, const TrainingOptions& options = {})
    {
        return train(context, {read_plain_transcript(transcript_text(conversations), TextEncoding::Utf8)},
                     options);
    }

    void expect_same_files(const fs::path& a, const fs::path& b)
    {
        for (const char* name : {"Words.Dat", "W1.Dat", "W2.Dat"}) {
            SCOPED_TRACE(name);
            EXPECT_EQ(lines_of(a / "Base" / name), lines_of(b / "Base" / name));
            EXPECT_EQ(bytes_of(a / "Base" / name), bytes_of(b / "Base" / name));
        }
    }
};

// Conversations of phrases drawn from a few, typed with and without final
// punctuation, as questions, with ";" and "^": the same phrase comes back as
// a pattern, as a pool member, after a question and after a statement.
Conversations random_conversations(unsigned seed, int count)
{
    // clang-format off
    static const char* const kPhrases[] = {
        "привет", "Привет.", "как дела?", "Как дела?", "хорошо", "нормально,", "а у тебя?",
        "ты кто? скажи", "никто", "да", "да.", "нет!", "ну; ладно", "а^б", "ура", "ёлка", "hello",
    };
    // clang-format on
    std::mt19937 gen(seed);
    std::uniform_int_distribution<std::size_t> phrase(0, std::size(kPhrases) - 1);
    std::uniform_int_distribution<int> length(1, 7);
    Conversations out;
    for (int i = 0; i < count; ++i) {
        std::vector<std::string> conversation;
        for (int n = length(gen); n > 0; --n)
            conversation.emplace_back(kPhrases[phrase(gen)]);
        out.push_back(std::move(conversation));
    }
    return out;
}

TEST_F(TrainingTest, LeavesTheFilesOfTheEquivalentTurns)
{
    struct Case {
        const char* name;
        Files files;
        Conversations conversations;
    };
    // clang-format off
    const Case cases[] = {
        {"header only, plain pools",
         {{"База"}, {"Как дела?"}, {"Ага."}},
         {{"привет", "как дела?", "хорошо", "а у тебя?", "тоже хорошо"}, {"привет", "ну привет"}}},
        {"phrases typed with their punctuation are patterns once",
         {{"База"}, {"Что?"}, {"Ага."}},
         {{"Привет!", "Как ты?", "Нормально."}, {"Привет!", "Как ты?", "Нормально."}}},
        {"a member of the answering pool opens a conversation: only the pattern",
         {{"База"}, {"Что?"}, {"Ага.", "Да."}},
         {{"да", "нет"}}},
        {"equal only to line 0 of the pool: learned again",
         {{"База"}, {"Что?"}, {"Да.", "Ага."}},
         {{"ну", "да"}}},
        {"'?' inside the previous reply: the question pool",
         {{"База"}, {"Что?"}, {"Ага."}},
         {{"ты кто? скажи", "никто", "а ты?"}}},
        {"an empty knowledge base: the first pattern becomes the header",
         {{}, {"Что?"}, {"Привет."}},
         {{"привет", "как дела?", "хорошо"}}},
        {"the line added in a turn is extended in the same turn",
         {{"База"}, {"Что?"}, {"Ага."}},
         {{"ура", "ура", "ура"}}},
        {"';' and '^' stored as typed",
         {{"База"}, {"Что?"}, {"Ага."}},
         {{"да", "а^б; в", ";)", "ну; ладно", "да"}}},
        {"files as the program writes them; a line without '^'; equal patterns",
         {{"База", "ПРИВЕТ.", "ПРИВЕТ.^", "ПРИВЕТ.^Здравствуй.;"}, {"Что?", "Как дела?"}, {"Ага.", "Угу."}, true},
         {{"привет", "ага", "привет", "угу"}, {"как дела?", "привет"}}},
        {"empty pools", {{"База"}, {}, {}}, {{"а", "б", "в?"}, {"г?", "д"}}},
        {"many conversations over a few phrases",
         {{"База", "ДА.^Нет.;"}, {"Что?"}, {"Ага."}},
         random_conversations(7, 60)},
    };
    // clang-format on
    const fs::path whole_dir = fs::path(dir_) / "whole";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_files(dir_, c.files);
        write_files(turns_dir_, c.files);
        write_files(whole_dir, c.files);
        context.rich_files().clear();
        turns_context_.rich_files().clear();

        // Conversation by conversation, a training run each ...
        for (std::size_t i = 0; i < c.conversations.size(); ++i) {
            SCOPED_TRACE("after conversation " + std::to_string(i + 1));
            run_turns({c.conversations[i]});
            run_training({c.conversations[i]});
            expect_same_files(dir_, turns_dir_);
        }
        // ... and all of them in one run.
        EngineContext whole(whole_dir, whole_dir / "drives");
        train(whole, {read_plain_transcript(transcript_text(c.conversations), TextEncoding::Utf8)});
        expect_same_files(whole_dir, turns_dir_);
    }
}

TEST_F(TrainingTest, CountsWhatItLearned)
{
    write_files(dir_, {{"База"}, {"Что?"}, {"Угу.", "Ага."}});
    // Turn by turn: "Привет." learns nothing (first of its conversation, no
    // member); "Как дела?" goes into W2 and becomes a pattern, but "Привет."
    // is none to file it under; "Хорошо." goes into W1, becomes a pattern and
    // is filed under "Как дела?"; "Ага." opens the second conversation as a
    // member of W2: a pattern, no reply; "Привет!" goes into W2, becomes a
    // pattern and is filed under "Ага.".
    const TrainingCounts counts = run_training({{"привет", "как дела?", "хорошо"}, {"ага", "Привет!"}});
    EXPECT_EQ(counts.lines, 5u);
    EXPECT_EQ(counts.pairs_read, 3u);
    EXPECT_EQ(counts.pairs_learned, 2u);
    EXPECT_EQ(counts.new_patterns, 4u);
    EXPECT_EQ(counts.pool_lines, 3u);
    EXPECT_EQ(counts.saves, 1u);
    EXPECT_EQ(lines_of("Base/Words.Dat"),
              cp_lines({"База", "ХОРОШО.^", "КАК ДЕЛА?^Хорошо.;", "ПРИВЕТ!^", "АГА.^Привет!;"}));
}

TEST_F(TrainingTest, UnchangedFilesAreNotRewritten)
{
    write_files(dir_, {{"База"}, {"Что?"}, {"Ага."}});
    const std::string w1 = bytes_of("Base/W1.Dat");
    run_training({{"привет", "пока"}});  // "Пока." goes into W2 only
    EXPECT_EQ(bytes_of("Base/W1.Dat"), w1);
    EXPECT_TRUE(is_rtf(bytes_of("Base/W2.Dat")));
    EXPECT_TRUE(is_rtf(bytes_of("Base/Words.Dat")));
}

// Stopped after the third pair, a run with a checkpoint every two pairs leaves
// the files of a run over the lines up to the second pair.
TEST_F(TrainingTest, AnInterruptedRunKeepsTheLastCheckpoint)
{
    const Files start{{"База"}, {"Что?"}, {"Ага."}};
    write_files(dir_, start);
    write_files(turns_dir_, start);
    const Conversations all = {{"привет", "как дела?", "хорошо"}, {"ага", "ну", "и что?"}};

    TrainingOptions options;
    options.checkpoint = 2;
    options.progress_every = 1;
    options.progress = [](const TrainingCounts& counts) {
        if (counts.pairs_read == 3)
            throw std::runtime_error("interrupted");
    };
    EXPECT_THROW(run_training(all, options), std::runtime_error);

    // The same lines up to the second pair ("как дела?" and "хорошо").
    EngineContext expected(turns_dir_, turns_dir_ / "drives");
    train(expected,
          {read_plain_transcript(transcript_text({{"привет", "как дела?", "хорошо"}}), TextEncoding::Utf8)});
    expect_same_files(dir_, turns_dir_);

    // Run to the end with checkpoints: as without them.
    write_files(dir_, start);
    write_files(turns_dir_, start);
    context.rich_files().clear();
    options.progress = {};
    EXPECT_EQ(run_training(all, options).saves, 3u);  // two checkpoints and the end
    EngineContext whole(turns_dir_, turns_dir_ / "drives");
    train(whole, {read_plain_transcript(transcript_text(all), TextEncoding::Utf8)});
    expect_same_files(dir_, turns_dir_);
}

TEST_F(TrainingTest, MissingFilesFailBeforeAnythingIsWritten)
{
    write_files(dir_, {{"База"}, {"Что?"}, {"Ага."}});
    fs::remove("Base/W2.Dat");
    const std::string words = bytes_of("Base/Words.Dat");
    EXPECT_EQ(file_error_of([&] { run_training({{"привет", "пока"}}); }), "Cannot open file Base\\W2.Dat");
    EXPECT_EQ(bytes_of("Base/Words.Dat"), words);
}

struct ReadCase {
    const char* name;
    std::string bytes;
    TextEncoding encoding;
    Conversations conversations;                         // UTF-8
    std::vector<std::size_t> line_numbers;               // of every phrase, in order
    std::vector<std::pair<std::size_t, bool>> problems;  // line, skipped
};

TEST(TranscriptTest, PlainText)
{
    // clang-format off
    const ReadCase cases[] = {
        {"CR LF, lone CR and LF; blank lines of spaces and tabs", "а\r\nб\rв\n \t\nг\n\n\nд", TextEncoding::Utf8,
         {{"а", "б", "в"}, {"г"}, {"д"}}, {1, 2, 3, 5, 8}, {}},
        {"byte-order mark", "\xEF\xBB\xBFпривет\n", TextEncoding::Cp1251, {{"привет"}}, {1}, {}},
        {"invalid UTF-8 cuts the conversation", "а\nб\xFF\nв\nг\n", TextEncoding::Utf8, {{"а"}, {"в", "г"}},
         {1, 3, 4}, {{2, true}}},
        {"characters Windows-1251 lacks become '?'", "日本 да\n", TextEncoding::Utf8, {{"?? да"}}, {1},
         {{1, false}}},
        {"Windows-1251 as it is", cp("привет\nпока\n"), TextEncoding::Cp1251, {{"привет", "пока"}}, {1, 2}, {}},
        {"nothing but blank lines", "\n  \n", TextEncoding::Utf8, {}, {}, {}},
    };
    // clang-format on
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Transcript t = read_plain_transcript(c.bytes, c.encoding);
        Conversations got;
        std::vector<std::size_t> numbers;
        for (const auto& conversation : t.conversations) {
            got.emplace_back();
            for (const auto& line : conversation) {
                got.back().push_back(cp1251_to_utf8(line.phrase));
                numbers.push_back(line.number);
            }
        }
        EXPECT_EQ(got, c.conversations);
        EXPECT_EQ(numbers, c.line_numbers);
        EXPECT_EQ(t.phrases, numbers.size());
        std::vector<std::pair<std::size_t, bool>> problems;
        for (const auto& p : t.problems)
            problems.emplace_back(p.line, p.skipped);
        EXPECT_EQ(problems, c.problems);
    }
    EXPECT_EQ(read_plain_transcript("а\xD0\n", TextEncoding::Utf8).problems.at(0).message,
              "invalid UTF-8 at byte 3; the line is skipped and ends its conversation");
}

// The log as the program writes it: one conversation per block, the labels
// taken off, everything else left out.
TEST(TranscriptTest, ConversationLog)
{
    const LineList first = log_block(
        "01.02.2026", "10:00:00", 5,
        LineList(cp_lines({"USER:     Привет.", "CPU:     Как дела?", "USER:     Хорошо.", "CPU:     "})));
    const LineList second =
        log_block("01.02.2026", "11:00:00", 7, LineList(cp_lines({"USER:     Ну", ".", "CPU:     Ага."})));
    std::vector<std::string> lines = first.lines();
    lines.insert(lines.end(), second.lines().begin(), second.lines().end());

    for (const std::string& bytes : {write_rtf(lines), LineList(lines).text()}) {
        const Transcript t = read_conversation_log(bytes);
        ASSERT_EQ(t.conversations.size(), 2u);
        std::vector<std::string> phrases;
        for (const auto& line : t.conversations[0])
            phrases.push_back(line.phrase);
        EXPECT_EQ(phrases, cp_lines({"Привет.", "Как дела?", "Хорошо.", ""}));
        EXPECT_EQ(t.conversations[0][0].number, 7u);  // after the block's six heading lines
        ASSERT_EQ(t.conversations[1].size(), 2u);
        EXPECT_EQ(t.conversations[1][0].phrase, cp("Ну"));
        EXPECT_EQ(t.conversations[1][1].phrase, cp("Ага."));
    }
    EXPECT_TRUE(is_conversation_log("x/LOG.TARSEL", "plain"));
    EXPECT_TRUE(is_conversation_log("notes.txt", "{\\rtf1 x}"));
    EXPECT_FALSE(is_conversation_log("notes.txt", "USER:     Привет."));
}

// After an empty reply in the log the next phrase follows no reply: it is
// not filed anywhere, as in the turn that logged it.
TEST_F(TrainingTest, AnEmptyReplyInTheLogFollowsNothing)
{
    write_files(dir_, {{"База"}, {"Что?"}, {"Ага."}});
    Transcript t;
    t.conversations = {{{1, cp("Привет.")}, {2, ""}, {3, cp("Ну.")}}};
    const TrainingCounts counts = train(context, {t});
    EXPECT_EQ(counts.pairs_read, 0u);
    EXPECT_EQ(counts.pool_lines, 0u);
    EXPECT_EQ(lines_of("Base/Words.Dat"), cp_lines({"База"}));
}

}  // namespace
}  // namespace tarsel::test
