// The checks of the fuzz targets; see fuzz_checks.h.
#include "fuzz/fuzz_checks.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "engine/dialogue.h"
#include "engine/engine_context.h"
#include "engine/errors.h"
#include "engine/keyword_scan.h"
#include "engine/layout_converter.h"
#include "engine/line_list.h"
#include "engine/line_table.h"
#include "engine/random.h"
#include "engine/rtf.h"

namespace tarsel::fuzz {

namespace {

void require(bool ok, const std::string& what)
{
    if (!ok)
        throw CheckFailure(what);
}

std::string without_line_breaks(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (char c : s) {
        if (c != '\r' && c != '\n')
            out += c;
    }
    return out;
}

} // namespace

// ---------------------------------------------------------------------------
// RTF reader

void check_rtf_reader(std::string_view data)
{
    (void)is_rtf(data);
    const std::vector<std::string> lines = read_rtf(data);

    // Every byte of text and every paragraph costs at least one input byte.
    std::size_t produced = 0;
    for (const auto& line : lines)
        produced += line.size() + 1;
    require(produced <= data.size(), "read_rtf produced more text than its input");

    // What we read, we can write and read back.
    std::vector<std::string> clean;
    clean.reserve(lines.size());
    for (const auto& line : lines)
        clean.push_back(without_line_breaks(line));
    const std::string doc = write_rtf(clean);
    require(is_rtf(doc), "write_rtf output is not taken for RTF");
    require(read_rtf(doc) == clean, "write_rtf/read_rtf round trip changed the lines");

    // Read in two parts at once, as a large file is: the second part from
    // the checkpoint of an earlier source line. When the reader of the first
    // part reaches an equal checkpoint, both parts read as one reader reads.
    const std::size_t early = data.find('\n');
    const std::size_t late = early == std::string_view::npos ? early : data.find('\n', std::max(early + 1, data.size() / 2));
    if (late == std::string_view::npos)
        return;
    TextBuffer first_text;
    LineEnds first_ends;
    RtfPieceReader first(first_text, first_ends);
    first.feed(data.substr(0, early + 1));
    const auto checkpoint = first.checkpoint();
    if (!checkpoint)
        return;
    TextBuffer second_text;
    LineEnds second_ends;
    RtfPieceReader second(second_text, second_ends, *checkpoint);
    second.feed(data.substr(late + 1));
    second.finish_text();
    first.feed(data.substr(early + 1, late - early));
    const auto reached = first.checkpoint();
    if (!reached || !(*reached == *checkpoint))
        return;
    first.finish_text();
    LineTable joined = LineTable::adopt(std::move(first_text), first_ends);
    joined.adopt_more(std::move(second_text), second_ends);
    require(joined == lines, "a document read in two parts read otherwise than in one");
}

// ---------------------------------------------------------------------------
// Plain lines

namespace {

// Every line break (CR LF, lone CR, lone LF) as CR LF, and a final CR LF.
std::string normalised_text(std::string_view data)
{
    std::string out;
    out.reserve(data.size() + 2);
    for (std::size_t i = 0; i < data.size(); ++i) {
        if (data[i] == '\r') {
            if (i + 1 < data.size() && data[i + 1] == '\n')
                ++i;
            out += "\r\n";
        } else if (data[i] == '\n') {
            out += "\r\n";
        } else {
            out += data[i];
        }
    }
    if (!out.empty() && !out.ends_with("\r\n"))
        out += "\r\n";
    return out;
}

} // namespace

void check_plain_lines(std::string_view data)
{
    LineList list;
    list.set_text(data);
    for (const auto& line : list.lines())
        require(line.find_first_of("\r\n") == std::string::npos, "a line holds a line break");

    const std::string text = list.text();
    require(text == normalised_text(data), "text() is not the input with CR LF line ends");

    LineList again;
    again.set_text(text);
    require(again == list, "set_text(text()) changed the list");

    LineList added;
    added.add(data);
    if (data.empty())
        require(added.count() == 1 && added.line(0).empty(), "add(\"\") must add one empty line");
    else
        require(added == list, "add() and set_text() split differently");

    const auto n = static_cast<std::ptrdiff_t>(list.count());
    require(list.line(-1).empty() && list.line(n).empty(), "a line outside the list is not empty");

    LineList same = list;
    same.remove(-1);
    same.remove(n);
    require(same == list, "removing outside the list changed it");
    if (n > 0) {
        const auto at = static_cast<std::ptrdiff_t>(data.size() % static_cast<std::size_t>(n));
        LineList fewer = list;
        fewer.remove(at);
        std::vector<std::string> expected = list.lines();
        expected.erase(expected.begin() + at);
        require(fewer.lines() == expected, "remove(i) did not remove exactly line i");
    }
}

// ---------------------------------------------------------------------------
// Keyword scan

namespace {

// The forward-scan rule written as a walk over candidate starts: at each
// start compare as many keyword bytes as match; the byte that breaks a
// partial match is consumed with it and never starts a new attempt.
bool model_keyword_scan(std::string_view keyword, std::string_view phrase)
{
    if (keyword.empty())
        return false;
    std::size_t start = 0;
    while (start < phrase.size()) {
        const std::size_t room = std::min(keyword.size(), phrase.size() - start);
        const auto [k, p] = std::mismatch(keyword.begin(), keyword.begin() + static_cast<std::ptrdiff_t>(room),
                                          phrase.begin() + static_cast<std::ptrdiff_t>(start));
        const auto matched = static_cast<std::size_t>(k - keyword.begin());
        if (matched == keyword.size())
            return true;
        start += matched + 1;
        (void)p;
    }
    return false;
}

} // namespace

// Input: byte 0 gives the keyword length; the keyword follows, the rest is
// the phrase. For the list scan the bytes after byte 0 are split at "\n":
// the last piece is the phrase, the others the list's lines.
void check_keyword_scan(std::string_view data)
{
    if (data.empty())
        return;
    const std::size_t length = std::min<std::size_t>(static_cast<unsigned char>(data[0]) % 24, data.size() - 1);
    const std::string_view keyword = data.substr(1, length);
    const std::string_view phrase = data.substr(1 + length);

    const bool found = keyword_scan(keyword, phrase);
    require(found == model_keyword_scan(keyword, phrase), "keyword_scan disagrees with the forward-scan rule");
    if (found)
        require(phrase.find(keyword) != std::string_view::npos, "a match without a contiguous occurrence");
    if (keyword.size() == 1)
        require(found == (phrase.find(keyword[0]) != std::string_view::npos), "a one-byte keyword");
    if (!keyword.empty() && phrase.starts_with(keyword))
        require(found, "a phrase that starts with the keyword must match");

    std::vector<std::string> lines;
    std::string_view rest = data.substr(1);
    for (std::size_t nl; (nl = rest.find('\n')) != std::string_view::npos;) {
        lines.emplace_back(rest.substr(0, nl));
        rest.remove_prefix(nl + 1);
    }
    const std::string_view list_phrase = rest;
    const LineList list(lines);
    std::optional<std::size_t> expected;
    for (std::size_t i = 1; i < lines.size() && !expected; ++i) {
        if (model_keyword_scan(lines[i], list_phrase))
            expected = i;
    }
    require(list_scan(list, list_phrase) == expected, "list_scan is not the first matching line from 1 on");
}

// ---------------------------------------------------------------------------
// Layout converter

namespace {

// The characters that the US layout puts on a key and the Russian layout
// replaces: 26 letters in both cases and 19 other characters.
constexpr std::string_view kLayoutSources =
    "qwertyuiopasdfghjklzxcvbnmQWERTYUIOPASDFGHJKLZXCVBNM`~[{]};:\"<>/@#$^&\\|";

bool is_layout_source(unsigned char b)
{
    return b != 0 && kLayoutSources.find(static_cast<char>(b)) != std::string_view::npos;
}

} // namespace

void check_layout_converter(std::string_view data)
{
    static_assert(kLayoutSources.size() == 71);
    const std::string once = convert_layout(data);
    require(once.size() == data.size(), "conversion changed the length");
    const std::string twice = convert_layout(once);

    for (std::size_t i = 0; i < data.size(); ++i) {
        const auto in = static_cast<unsigned char>(data[i]);
        const auto out = static_cast<unsigned char>(once[i]);
        require(out == convert_layout_byte(in), "convert_layout and convert_layout_byte differ");
        if (in >= 0x80 || !is_layout_source(in))
            require(out == in, "a byte that is no source changed");
        else if (in != '\\')
            require(out != in, "a source byte stayed unchanged");
        if (in >= 'a' && in <= 'z')
            require(out >= 0xE0, "a small Latin letter must give a small Cyrillic one");
        if (in >= 'A' && in <= 'Z')
            require(out >= 0xC0 && out <= 0xDF, "a capital Latin letter must give a capital Cyrillic one");

        // A second run changes only the bytes that the first run turned into
        // sources: "|" -> "/" -> ".", "@" -> "\"" -> "Э", "$" -> ";" -> "ж",
        // "^" -> ":" -> "Ж"; the backslash maps to itself.
        const auto second = static_cast<unsigned char>(twice[i]);
        if (!is_layout_source(out))
            require(second == out, "a second conversion changed a byte that is no source");
        else if (out != '\\')
            require(second != out && std::string_view("|@$^").find(static_cast<char>(in)) != std::string_view::npos,
                    "only | @ $ ^ may change again in a second conversion");
    }
}

// ---------------------------------------------------------------------------
// Say turns on hostile Base/ files

namespace {

namespace fs = std::filesystem;

constexpr char kSectionSeparator = '\x1e';
constexpr char kAbsentMarker = '\x1f';

// Base/ files in the order of the input's sections.
constexpr const char* kSayFiles[] = {"Words.Dat", "W1.Dat",        "W2.Dat",   "Povtor.Dat",
                                     "X.Dat",     "BigString.Dat", "Pause.Dat"};
constexpr std::size_t kSayFileCount = std::size(kSayFiles);
constexpr std::size_t kWords = 0, kW1 = 1, kW2 = 2, kRepeat = 3, kRude = 4, kLong = 5, kPause = 6;
constexpr std::size_t kMaxTurns = 6;
constexpr std::size_t kInputLimit = 255;       // the input line's length limit
constexpr std::size_t kLongPhraseLength = 110;  // from here on a phrase may go to BigString.Dat

struct SayInput {
    unsigned rich_mask = 0;  // bit i: section i is written as an RTF document
    bool cpu_cpu = false;
    std::uint32_t clock = 0;
    std::vector<std::optional<std::string>> files;  // nullopt: no such file
    std::vector<std::string> phrases;               // "\x1f...": an idle remark instead of a turn
};

SayInput parse_say_input(std::string_view data)
{
    SayInput in;
    if (!data.empty()) {
        in.rich_mask = static_cast<unsigned char>(data[0]) & 0x7F;
        in.cpu_cpu = (static_cast<unsigned char>(data[0]) & 0x80) != 0;
        data.remove_prefix(1);
    }
    for (int i = 0; i < 4 && !data.empty(); ++i) {
        in.clock = (in.clock << 8) | static_cast<unsigned char>(data[0]);
        data.remove_prefix(1);
    }
    std::vector<std::string_view> sections;
    while (!data.empty() || !sections.empty()) {
        const std::size_t sep = data.find(kSectionSeparator);
        sections.push_back(data.substr(0, sep));
        if (sep == std::string_view::npos)
            break;
        data.remove_prefix(sep + 1);
    }
    for (std::size_t i = 0; i < kSayFileCount; ++i) {
        if (i < sections.size() && sections[i] != std::string_view(&kAbsentMarker, 1))
            in.files.emplace_back(std::string(sections[i]));
        else
            in.files.emplace_back(std::nullopt);
    }
    for (std::size_t i = kSayFileCount; i < sections.size() && in.phrases.size() < kMaxTurns; ++i)
        in.phrases.emplace_back(sections[i]);
    return in;
}

// Records what a turn asks of the window.
class RecordingHost : public DialogueHost {
public:
    bool cpu_cpu = false;
    std::string input;
    LineList view;
    std::vector<std::string> user_lines;
    std::vector<std::string> reply_lines;

    bool cpu_cpu_mode() const override { return cpu_cpu; }
    std::string input_text() const override { return input; }
    std::string previous_line() const override
    {
        return view.line(static_cast<std::ptrdiff_t>(view.count()) - 2);
    }
    std::string exchange_path() const override { return files::kExchangeRead; }
    void play(Cue) override {}
    void add_user_line(const std::string& s) override
    {
        user_lines.push_back(s);
        view.add(s);
    }
    void add_reply_line(const std::string& s) override
    {
        reply_lines.push_back(s);
        view.add(s);
    }
    void add_idle_remark(const std::string& s) override { view.add(s); }
    void clear_input() override { input.clear(); }
    void start_farewell() override {}
};

std::optional<std::string> bytes_of(const fs::path& path)
{
    std::error_code ec;
    if (!fs::is_regular_file(path, ec))
        return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void put(const fs::path& path, std::string_view bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    require(static_cast<bool>(out), "cannot write the scratch file " + path.string());
}

// The lines of a file as a rich list reads them; nullopt when there is none.
std::optional<std::vector<std::string>> rich_lines(const fs::path& path)
{
    const auto bytes = bytes_of(path);
    if (!bytes)
        return std::nullopt;
    return is_rtf(*bytes) ? read_rtf(*bytes) : plain_file_lines(*bytes);
}

// The seven files of Base/, as bytes and as lines.
struct Snapshot {
    std::vector<std::optional<std::string>> bytes;
    std::vector<std::optional<std::vector<std::string>>> lines;
};

Snapshot snapshot()
{
    Snapshot s;
    for (const char* name : kSayFiles) {
        const fs::path path = fs::path("Base") / name;
        s.bytes.push_back(bytes_of(path));
        s.lines.push_back(rich_lines(path));
    }
    return s;
}

bool contains(const std::optional<std::vector<std::string>>& lines, const std::string& s)
{
    return lines && std::find(lines->begin(), lines->end(), s) != lines->end();
}

// `reply` is what a random pick from `lines` can give: one of its lines, or
// "" from an empty list.
bool drawn_from(const std::optional<std::vector<std::string>>& lines, const std::string& reply)
{
    return contains(lines, reply) || (lines && lines->empty() && reply.empty());
}

// `after` is `before` with at most one line taken out, followed by new lines
// (at most `max_new` of them, when given).
bool is_learning_successor(const std::vector<std::string>& before, const std::vector<std::string>& after,
                           std::optional<std::size_t> max_new)
{
    std::size_t common = 0;
    while (common < before.size() && common < after.size() && before[common] == after[common])
        ++common;
    std::size_t kept = common;
    if (common < before.size()) {
        // One line of `before` is taken out; the rest must follow in order,
        // and the line comes back extended among the new lines at the end.
        std::size_t pos = common;
        for (std::size_t i = common + 1; i < before.size(); ++i, ++pos) {
            if (pos >= after.size() || after[pos] != before[i])
                return false;
        }
        kept = before.size() - 1;
        const std::string& moved = before[common];
        if (std::none_of(after.begin() + static_cast<std::ptrdiff_t>(kept), after.end(),
                         [&](const std::string& line) { return line.starts_with(moved); }))
            return false;
    }
    if (after.size() < kept)
        return false;
    return !max_new || after.size() - kept <= *max_new;
}

void check_no_temp_files()
{
    for (const auto& e : fs::directory_iterator("Base"))
        require(!e.path().filename().string().starts_with(".~tarsel-"), "a temporary file was left in Base/");
}

// A fresh Base/ in the current directory with the input's files.
void write_base(const SayInput& in)
{
    std::error_code ec;
    fs::remove_all("Base", ec);
    fs::remove_all("drives", ec);
    fs::create_directory("Base");
    for (std::size_t i = 0; i < kSayFileCount; ++i) {
        if (!in.files[i])
            continue;
        const fs::path path = fs::path("Base") / kSayFiles[i];
        if (in.rich_mask & (1u << i))
            put(path, write_rtf(split_lines(*in.files[i])));
        else
            put(path, *in.files[i]);
    }
}

// The reply can have come from `source`: a line of the pool that the rule
// picks from, a piece of a knowledge-base line, or the previous reply, all
// as they were before the turn.
void check_reply_source(ReplySource source, const std::string& reply, const std::string& shown,
                        const Snapshot& before, const std::string& reply_before)
{
    switch (source) {
    case ReplySource::Repeat:
        require(drawn_from(before.lines[kRepeat], reply), "a repeat reply that is no line of Base/Povtor.Dat");
        break;
    case ReplySource::RudeWord:
        require(drawn_from(before.lines[kRude], reply), "a rude-word reply that is no line of Base/X.Dat");
        break;
    case ReplySource::LongPhrase:
        require(shown.size() >= kLongPhraseLength, "a phrase of fewer than 110 characters counted as long");
        require(drawn_from(before.lines[kLong], reply), "a long-phrase reply that is no line of Base/BigString.Dat");
        break;
    case ReplySource::KnowledgeBase:
        require(reply.empty() || (before.lines[kWords] &&
                                  std::any_of(before.lines[kWords]->begin(), before.lines[kWords]->end(),
                                              [&](const std::string& line) {
                                                  return line.find(reply) != std::string::npos;
                                              })),
                "a knowledge-base reply that is no piece of a line of Base/Words.Dat");
        break;
    case ReplySource::Topic:
        require(reply == reply_before, "a topic-word turn did not say the previous reply again");
        break;
    case ReplySource::Pool: {
        const bool question = !shown.empty() && shown.back() == '?';
        require(drawn_from(before.lines[question ? kW1 : kW2], reply),
                question ? "a question answered with no line of Base/W1.Dat"
                         : "a statement answered with no line of Base/W2.Dat");
        break;
    }
    }
}

// Say turns and idle remarks of one input, each checked as it ends.
class SayRun {
public:
    SayRun(bool cpu_cpu, std::uint32_t clock) : clock_(clock), cpu_cpu_(cpu_cpu)
    {
        host_.cpu_cpu = cpu_cpu;
    }

    // One section of the input's phrases.
    void run(const std::string& raw)
    {
        if (!raw.empty() && raw[0] == kAbsentMarker)
            idle_remark();
        else
            say(raw);
    }

private:
    // Idle ticks until a remark comes (at most 90 ticks).
    void idle_remark()
    {
        const Snapshot before = snapshot();
        bool said = false;
        for (int tick = 0; tick < 90 && !said; ++tick) {
            try {
                said = dialogue_.idle_tick(host_);
            } catch (const FileError&) {
                require(!before.bytes[kPause], "idle remark failed with Base/Pause.Dat present");
                return;
            }
        }
        if (said) {
            const std::string& remark = dialogue_.state().reply_text;
            require(remark.empty() || contains(before.lines[kPause], remark),
                    "an idle remark that is no line of Base/Pause.Dat");
        }
    }

    void say(const std::string& raw)
    {
        const Snapshot before = snapshot();
        const DialogueState state_before = dialogue_.state();
        const std::size_t transcript_before = dialogue_.transcript().count();
        const std::size_t replies_before = host_.reply_lines.size();

        give_phrase(raw);
        std::optional<ReplySource> source;
        bool failed = false;
        try {
            source = dialogue_.say(host_);
        } catch (const FileError& e) {
            failed = true;
            const std::string_view what = e.what();
            require(what.starts_with("Cannot open file ") || what.starts_with("Cannot create file "),
                    "unexpected FileError text");
        }

        const Snapshot after = snapshot();
        check_files(before, after);
        const bool completed = host_.reply_lines.size() > replies_before;
        if (failed || !completed) {
            require(dialogue_.transcript().count() == transcript_before,
                    "a failed or empty turn changed the transcript");
            require(dialogue_.state().last_reply_shown == state_before.last_reply_shown,
                    "a failed turn changed LastReplyShown");
            return;
        }
        require(source.has_value(), "a turn that showed a reply names no rule");
        check_completed(*source, before, after, state_before);
    }

    // The phrase where the turn reads it: the exchange file (loaded into the
    // exchange buffer) or the input line.
    void give_phrase(const std::string& raw)
    {
        if (cpu_cpu_) {
            std::error_code ec;
            fs::create_directories(context_.drive_root() / "d", ec);
            put(context_.drive_root() / "d" / "Txt.Dat", raw);
            dialogue_.load_exchange();
            return;
        }
        std::string phrase = without_line_breaks(raw);
        if (phrase.size() > kInputLimit)
            phrase.resize(kInputLimit);
        host_.input = phrase;
    }

    // What any turn, finished or not, may do to Base/.
    void check_files(const Snapshot& before, const Snapshot& after) const
    {
        check_no_temp_files();
        for (std::size_t i = kRepeat; i < kSayFileCount; ++i)
            require(after.bytes[i] == before.bytes[i], std::string("a fixed pool changed: ") + kSayFiles[i]);
        for (std::size_t i : {kWords, kW1, kW2})
            require(after.bytes[i].has_value() == before.bytes[i].has_value(),
                    std::string("a data file appeared or vanished: ") + kSayFiles[i]);

        // The knowledge base keeps every line but the one that moved to the
        // end; a Cpu\User turn appends at most the new pattern and that line.
        const std::optional<std::size_t> max_new = cpu_cpu_ ? std::nullopt : std::optional<std::size_t>(2);
        if (before.lines[kWords] && after.bytes[kWords] != before.bytes[kWords])
            require(is_learning_successor(*before.lines[kWords], *after.lines[kWords], max_new),
                    "Base/Words.Dat lost lines or grew by more than one turn's learning");

        const bool w1_changed = after.bytes[kW1] != before.bytes[kW1];
        const bool w2_changed = after.bytes[kW2] != before.bytes[kW2];
        require(!(w1_changed && w2_changed), "one turn learned into both pools");
    }

    // A turn that reached its output stage: what it showed, where the reply
    // came from, what it learned and what it sent.
    void check_completed(ReplySource source, const Snapshot& before, const Snapshot& after,
                         const DialogueState& state_before) const
    {
        const std::string& reply = dialogue_.state().reply_text;
        const std::string& shown = host_.user_lines.back();
        require(host_.reply_lines.back() == reply, "the reply shown is not ReplyText");
        require(dialogue_.state().last_reply == reply && dialogue_.state().last_reply_shown == reply,
                "LastReply/LastReplyShown not set to the reply");
        if (reply.find_first_of("\r\n") == std::string::npos) {
            const LineList& transcript = dialogue_.transcript();
            require(transcript.line(static_cast<std::ptrdiff_t>(transcript.count()) - 1) == "CPU:     " + reply,
                    "the transcript's last line is not the reply");
        }

        check_reply_source(source, reply, shown, before, state_before.reply_text);
        if (source != ReplySource::Pool) {
            for (std::size_t i : {kWords, kW1, kW2})
                require(after.bytes[i] == before.bytes[i],
                        std::string("a turn not answered from the pools learned into ") + kSayFiles[i]);
        }

        for (std::size_t i : {kW1, kW2}) {
            if (after.bytes[i] == before.bytes[i])
                continue;
            std::vector<std::string> expected = *before.lines[i];
            LineList added;
            added.add(shown);
            expected.insert(expected.end(), added.lines().begin(), added.lines().end());
            require(*after.lines[i] == expected,
                    std::string("a pool did not get exactly the shown phrase: ") + kSayFiles[i]);
        }

        if (cpu_cpu_) {
            LineList sent;
            sent.add(reply);
            const auto written = bytes_of(context_.drive_root() / "d" / "Txt.Dat");
            require(written && *written == sent.text(), "the exchange file does not hold the reply");
        }
    }

    EngineContext context_{fs::current_path(), fs::current_path() / "drives"};
    std::uint32_t clock_;
    Random random_{[this] { return clock_ += 7919; }};
    Dialogue dialogue_{context_, random_};
    RecordingHost host_;
    bool cpu_cpu_;
};

} // namespace

void check_say_turns(std::string_view data)
{
    const SayInput in = parse_say_input(data);
    write_base(in);
    SayRun run(in.cpu_cpu, in.clock);
    for (const std::string& phrase : in.phrases)
        run.run(phrase);
}

} // namespace tarsel::fuzz
