// The checks of the fuzz targets; see fuzz_checks.h.
#include "fuzz/fuzz_checks.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/dialogue/dialogue.h"
#include "engine/dialogue/keyword_scan.h"
#include "engine/dialogue/random.h"
#include "engine/rtf/rtf.h"
#include "engine/store/engine_context.h"
#include "engine/store/errors.h"
#include "engine/store/line_list.h"
#include "engine/store/memory_file_system.h"
#include "engine/text/layout_converter.h"
#include "engine/text/line_table.h"

namespace tarsel::fuzz {

namespace {

// The message is a plain C string so that a check in a loop costs no
// string; composed messages go through the overload.
void require(bool ok, const char* what)
{
    if (!ok)
        throw CheckFailure(what);
}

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

}  // namespace

// ---------------------------------------------------------------------------
// RTF reader

namespace {

bool has_line_break(std::string_view s)
{
    return std::memchr(s.data(), '\r', s.size()) != nullptr ||
        std::memchr(s.data(), '\n', s.size()) != nullptr;
}

// The lines that one-buffer read_rtf() gave: line i ends at ends[i].
std::string_view line_of(const std::string& text, const std::vector<std::size_t>& ends, std::size_t i)
{
    const std::size_t start = i == 0 ? 0 : ends[i - 1];
    return std::string_view(text).substr(start, ends[i] - start);
}

// The input read by the one-buffer read_rtf(), into buffers kept from one
// input to the next, as the program keeps its own: fresh memory for every
// input would cost more than the reading.
struct ReadDocument {
    std::string text;
    std::vector<std::size_t> ends;
};

const ReadDocument& read_document(std::string_view data)
{
    thread_local ReadDocument read;
    read.text.clear();
    read.ends.clear();
    read_rtf(data, read.text, read.ends);
    return read;
}

}  // namespace

void check_rtf_reading(std::string_view data)
{
    (void)is_rtf(data);
    const auto& [text, ends] = read_document(data);

    // Every byte of text and every paragraph costs at least one input byte.
    require(text.size() + ends.size() <= data.size(), "read_rtf produced more text than its input");

    // The line-list reader that the program's file cache uses, fed in two
    // pieces split where the input says, reads the same lines. Checked on
    // inputs of up to 4 KiB: a split falls on every kind of token there
    // just as well, and a second reading of large inputs would halve the
    // fuzzer's pace.
    if (data.size() > 4096)
        return;
    const std::size_t split = data.empty() ? 0 : static_cast<unsigned char>(data.back()) * data.size() / 256;
    RtfPieceReader pieces;
    pieces.feed(data.substr(0, split));
    pieces.feed(data.substr(split));
    const std::vector<std::string> lines = pieces.finish();
    bool same = lines.size() == ends.size();
    for (std::size_t i = 0; same && i < lines.size(); ++i)
        same = line_of(text, ends, i) == lines[i];
    require(same, "the piece reader and the one-buffer reader read different lines");

    // Read in two parts at once, as a large file is: the second part from
    // the checkpoint of an earlier source line. When the reader of the first
    // part reaches an equal checkpoint, both parts read as one reader reads.
    const std::size_t early = data.find('\n');
    const std::size_t late =
        early == std::string_view::npos ? early : data.find('\n', std::max(early + 1, data.size() / 2));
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
    same = joined.size() == ends.size();
    for (std::size_t i = 0; same && i < joined.size(); ++i)
        same = line_of(text, ends, i) == joined[i];
    require(same, "a document read in two parts read otherwise than in one");
}

void check_rtf_round_trip(std::string_view data)
{
    thread_local std::string doc, back;
    thread_local std::vector<std::size_t> back_ends;
    thread_local std::vector<std::string> clean;
    const auto& [text, ends] = read_document(data);

    // What we read, we can write and read back.
    clean.resize(ends.size());
    for (std::size_t i = 0; i < ends.size(); ++i) {
        const std::string_view line = line_of(text, ends, i);
        clean[i].assign(line);
        if (has_line_break(line))
            clean[i] = without_line_breaks(line);
    }
    doc.clear();
    write_rtf(clean, [](std::string_view piece) { doc.append(piece); });
    require(is_rtf(doc), "write_rtf output is not taken for RTF");
    back.clear();
    back_ends.clear();
    read_rtf(doc, back, back_ends);
    bool same = back_ends.size() == clean.size();
    for (std::size_t i = 0; same && i < clean.size(); ++i)
        same = line_of(back, back_ends, i) == clean[i];
    require(same, "write_rtf/read_rtf round trip changed the lines");
}

void check_rtf_reader(std::string_view data)
{
    check_rtf_reading(data);
    check_rtf_round_trip(data);
}

// ---------------------------------------------------------------------------
// Plain lines

void check_plain_lines(std::string_view data)
{
    // Lists of the input's own: lists kept from one input to the next hold
    // more memory after an input with more lines, and libFuzzer runs such an
    // input again and looks for leaks, which costs more than the check.
    LineList list, again;
    list.set_text(data);
    const std::vector<std::string>& lines = list.lines();

    // The lines and their breaks make up the input: each line stands where
    // the one before it and its break (CR LF, lone CR, lone LF) ended, and
    // holds no break itself; only the last may go without one.
    std::size_t at = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        require(!has_line_break(line), "a line holds a line break");
        require(data.substr(at, line.size()) == line, "a line is not the input's text at its place");
        at += line.size();
        require(!line.empty() || at < data.size() || i + 1 < lines.size(),
                "the empty text after the last line break counted as a line");
        if (at < data.size()) {
            require(data[at] == '\r' || data[at] == '\n', "a line ends before a line break");
            at += (data[at] == '\r' && at + 1 < data.size() && data[at + 1] == '\n') ? 2 : 1;
        }
    }
    require(at == data.size(), "the lines leave input unread");

    // text() ends every line with CR LF.
    const std::string text = list.text();
    at = 0;
    for (const std::string& line : lines) {
        require(std::string_view(text).substr(at, line.size()) == line &&
                    std::string_view(text).substr(at + line.size(), 2) == "\r\n",
                "text() is not every line followed by CR LF");
        at += line.size() + 2;
    }
    require(at == text.size(), "text() holds more than the lines");

    again.set_text(text);
    require(again == list, "set_text(text()) changed the list");

    LineList added;
    added.add(data);
    if (data.empty())
        require(added.count() == 1 && added.line(0).empty(), "add(\"\") must add one empty line");
    else
        require(added == list, "add() and set_text() split differently");

    // A plain file that starts with the UTF-8 byte-order mark is converted
    // to Windows-1251: whatever its bytes, it keeps its lines.
    constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
    if (data.starts_with(kUtf8Mark)) {
        const std::vector<std::string> converted = plain_file_lines(data);
        // The mark stands at the start of the first of the input's lines
        // (checked above): without it, the text has as many lines, unless
        // the mark was all.
        const std::size_t raw_lines = data.size() > kUtf8Mark.size() ? lines.size() : 0;
        require(converted.size() == raw_lines, "converting a UTF-8 plain file changed its lines");
        for (const std::string& line : converted)
            require(!has_line_break(line), "a converted line holds a line break");
    }

    const auto n = static_cast<std::ptrdiff_t>(lines.size());
    require(list.line(-1).empty() && list.line(n).empty(), "a line outside the list is not empty");
    // `again` holds the same lines as `list` (checked above): no copy.
    LineList& fewer = again;
    fewer.remove(-1);
    fewer.remove(n);
    require(fewer == list, "removing outside the list changed it");
    if (n > 0) {
        const auto gone = static_cast<std::ptrdiff_t>(data.size() % static_cast<std::size_t>(n));
        fewer.remove(gone);
        bool exact = fewer.count() + 1 == lines.size();
        for (std::ptrdiff_t i = 0; exact && i + 1 < n; ++i)
            exact = fewer.line(i) == list.line(i < gone ? i : i + 1);
        require(exact, "remove(i) did not remove exactly line i");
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
        const auto [k, p] =
            std::mismatch(keyword.begin(), keyword.begin() + static_cast<std::ptrdiff_t>(room),
                          phrase.begin() + static_cast<std::ptrdiff_t>(start));
        const auto matched = static_cast<std::size_t>(k - keyword.begin());
        if (matched == keyword.size())
            return true;
        start += matched + 1;
        (void)p;
    }
    return false;
}

}  // namespace

// Input: byte 0 gives the keyword length; the keyword follows, the rest is
// the phrase. For the list scan the bytes after byte 0 are split at "\n":
// the last piece is the phrase, the others the list's lines.
void check_keyword_scan(std::string_view data)
{
    if (data.empty())
        return;
    const std::size_t length =
        std::min<std::size_t>(static_cast<unsigned char>(data[0]) % 24, data.size() - 1);
    const std::string_view keyword = data.substr(1, length);
    const std::string_view phrase = data.substr(1 + length);

    const bool found = keyword_scan(keyword, phrase);
    require(found == model_keyword_scan(keyword, phrase),
            "keyword_scan disagrees with the forward-scan rule");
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
    // The pass that a long phrase takes (all keywords at once), on a phrase
    // of any length.
    const auto line_keyword = [&lines](std::size_t i) -> std::string_view { return lines[i + 1]; };
    const auto one_pass = lines.size() < 2
        ? std::nullopt
        : detail::first_found_in_one_pass(lines.size() - 1, line_keyword, list_phrase);
    require(one_pass == (expected ? std::optional<std::size_t>(*expected - 1) : std::nullopt),
            "the one pass is not the first matching line from 1 on");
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

}  // namespace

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
            require(second != out &&
                        std::string_view("|@$^").find(static_cast<char>(in)) != std::string_view::npos,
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
constexpr std::size_t kInputLimit = 255;        // the input line's length limit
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

using Bytes = std::shared_ptr<const std::string>;  // null: no such file

bool same_bytes(const Bytes& a, const Bytes& b)
{
    return a == b || (a && b && *a == *b);
}

// The working folder of the turns, Base/ in it and the drive folders: in
// memory, or on disk in the current directory. Files are put and got from
// outside the engine.
class Scratch {
public:
    virtual ~Scratch() = default;
    virtual std::shared_ptr<FileSystem> files() = 0;
    virtual fs::path root() const = 0;
    // An empty Base/ and no drive folders.
    virtual void reset() = 0;
    virtual void put(const fs::path& path, std::string_view bytes) = 0;
    virtual Bytes get(const fs::path& path) = 0;
    // Names in Base/ that are no data files: temporary files left behind.
    virtual std::vector<std::string> strays() = 0;
};

class MemoryScratch final : public Scratch {
public:
    std::shared_ptr<FileSystem> files() override { return files_; }
    fs::path root() const override { return "/work"; }
    void reset() override
    {
        files_->remove(root());
        files_->make_folder(root() / "Base");
    }
    void put(const fs::path& path, std::string_view bytes) override { files_->put(path, std::string(bytes)); }
    Bytes get(const fs::path& path) override { return files_->get(path); }
    std::vector<std::string> strays() override { return {}; }  // it has no temporary files

private:
    std::shared_ptr<MemoryFileSystem> files_ = std::make_shared<MemoryFileSystem>();
};

class DiskScratch final : public Scratch {
public:
    std::shared_ptr<FileSystem> files() override { return files_; }
    fs::path root() const override { return root_; }
    void reset() override
    {
        std::error_code ec;
        fs::remove_all(root_ / "Base", ec);
        fs::remove_all(root_ / "drives", ec);
        fs::create_directory(root_ / "Base");
    }
    void put(const fs::path& path, std::string_view bytes) override
    {
        std::error_code ec;
        fs::create_directories(path.parent_path(), ec);
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        require(static_cast<bool>(out), "cannot write the scratch file " + path.string());
    }
    Bytes get(const fs::path& path) override
    {
        std::error_code ec;
        if (!fs::is_regular_file(path, ec))
            return nullptr;
        std::ifstream in(path, std::ios::binary);
        return std::make_shared<const std::string>(std::istreambuf_iterator<char>(in),
                                                   std::istreambuf_iterator<char>());
    }
    std::vector<std::string> strays() override
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(root_ / "Base")) {
            const std::string name = e.path().filename().string();
            if (name.starts_with(".~tarsel-"))
                names.push_back(name);
        }
        return names;
    }

private:
    fs::path root_ = fs::current_path();
    std::shared_ptr<FileSystem> files_ = std::make_shared<PosixFileSystem>();
};

using LinesPtr = std::shared_ptr<const LineTable>;  // null: no such file

// The lines of a file as a rich list reads them, parsed once per version of
// the file's bytes, into one buffer (no memory of its own per line).
class LinesOf {
public:
    LinesPtr operator()(const Bytes& bytes)
    {
        if (!bytes)
            return nullptr;
        for (const auto& [kept, lines] : parsed_) {
            if (kept == bytes)
                return lines;
        }
        if (parsed_.size() >= 32)
            parsed_.clear();
        auto lines = std::make_shared<const LineTable>(parse(*bytes));
        parsed_.emplace_back(bytes, lines);
        return lines;
    }

private:
    static LineTable parse(std::string_view bytes)
    {
        if (is_rtf(bytes)) {
            TextBuffer text;
            LineEnds ends;
            RtfPieceReader reader(text, ends);
            reader.feed(bytes);
            reader.finish_text();
            return LineTable::adopt(std::move(text), ends);
        }
        if (bytes.starts_with("\xEF\xBB\xBF"))
            return LineTable(plain_file_lines(bytes));  // UTF-8, converted
        TextBuffer text(bytes.size());
        text.append(bytes);
        return LineTable::split(std::move(text));
    }

    std::vector<std::pair<Bytes, LinesPtr>> parsed_;
};

// The seven files of Base/ as bytes, and their lines when asked for.
struct Snapshot {
    std::vector<Bytes> bytes;
    LinesOf* parse = nullptr;

    LinesPtr lines(std::size_t i) const { return (*parse)(bytes[i]); }
};

bool contains(const Snapshot& s, std::size_t file, const std::string& line)
{
    const LinesPtr lines = s.lines(file);
    return lines && std::find(lines->begin(), lines->end(), line) != lines->end();
}

// `reply` is what a random pick from file `file` can give: one of its
// lines, or "" from an empty list.
bool drawn_from(const Snapshot& s, std::size_t file, const std::string& reply)
{
    const LinesPtr lines = s.lines(file);
    return lines &&
        (lines->empty() ? reply.empty() : std::find(lines->begin(), lines->end(), reply) != lines->end());
}

// `after` is `before` with at most one line taken out, followed by new lines
// (at most `max_new` of them, when given).
bool is_learning_successor(const LineTable& before, const LineTable& after,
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
        const std::string_view moved = before[common];
        if (std::none_of(after.begin() + static_cast<std::ptrdiff_t>(kept), after.end(),
                         [&](std::string_view line) { return line.starts_with(moved); }))
            return false;
    }
    if (after.size() < kept)
        return false;
    return !max_new || after.size() - kept <= *max_new;
}

// A fresh Base/ with the input's files.
void write_base(Scratch& scratch, const SayInput& in)
{
    scratch.reset();
    for (std::size_t i = 0; i < kSayFileCount; ++i) {
        if (!in.files[i])
            continue;
        const fs::path path = scratch.root() / "Base" / kSayFiles[i];
        if (in.rich_mask & (1u << i))
            scratch.put(path, write_rtf(split_lines(*in.files[i])));
        else
            scratch.put(path, *in.files[i]);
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
        require(drawn_from(before, kRepeat, reply), "a repeat reply that is no line of Base/Povtor.Dat");
        break;
    case ReplySource::RudeWord:
        require(drawn_from(before, kRude, reply), "a rude-word reply that is no line of Base/X.Dat");
        break;
    case ReplySource::LongPhrase:
        require(shown.size() >= kLongPhraseLength, "a phrase of fewer than 110 characters counted as long");
        require(drawn_from(before, kLong, reply),
                "a long-phrase reply that is no line of Base/BigString.Dat");
        break;
    case ReplySource::KnowledgeBase: {
        const LinesPtr words = before.lines(kWords);
        require(reply.empty() ||
                    (words &&
                     std::any_of(
                         words->begin(), words->end(),
                         [&](std::string_view line) { return line.find(reply) != std::string_view::npos; })),
                "a knowledge-base reply that is no piece of a line of Base/Words.Dat");
        break;
    }
    case ReplySource::Topic:
        require(reply == reply_before, "a topic-word turn did not say the previous reply again");
        break;
    case ReplySource::Pool: {
        const bool question = !shown.empty() && shown.back() == '?';
        require(drawn_from(before, question ? kW1 : kW2, reply),
                question ? "a question answered with no line of Base/W1.Dat"
                         : "a statement answered with no line of Base/W2.Dat");
        break;
    }
    }
}

// Say turns and idle remarks of one input, each checked as it ends.
class SayRun {
public:
    SayRun(Scratch& scratch, bool cpu_cpu, std::uint32_t clock)
        : scratch_(scratch), clock_(clock), cpu_cpu_(cpu_cpu)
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
    Snapshot snapshot()
    {
        Snapshot s;
        s.parse = &parse_;
        for (const char* name : kSayFiles)
            s.bytes.push_back(scratch_.get(scratch_.root() / "Base" / name));
        return s;
    }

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
            require(remark.empty() || contains(before, kPause, remark),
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
            scratch_.put(exchange_file(), raw);
            dialogue_.load_exchange();
            return;
        }
        std::string phrase = without_line_breaks(raw);
        if (phrase.size() > kInputLimit)
            phrase.resize(kInputLimit);
        host_.input = phrase;
    }

    fs::path exchange_file() const { return context_.drive_root() / "d" / "Txt.Dat"; }

    // What any turn, finished or not, may do to Base/.
    void check_files(const Snapshot& before, const Snapshot& after) const
    {
        require(scratch_.strays().empty(), "a temporary file was left in Base/");
        for (std::size_t i = kRepeat; i < kSayFileCount; ++i)
            require(same_bytes(after.bytes[i], before.bytes[i]),
                    std::string("a fixed pool changed: ") + kSayFiles[i]);
        for (std::size_t i : {kWords, kW1, kW2})
            require(!after.bytes[i] == !before.bytes[i],
                    std::string("a data file appeared or vanished: ") + kSayFiles[i]);

        // The knowledge base keeps every line but the one that moved to the
        // end; a Cpu\User turn appends at most the new pattern and that line.
        const std::optional<std::size_t> max_new = cpu_cpu_ ? std::nullopt : std::optional<std::size_t>(2);
        if (before.bytes[kWords] && !same_bytes(after.bytes[kWords], before.bytes[kWords]))
            require(is_learning_successor(*before.lines(kWords), *after.lines(kWords), max_new),
                    "Base/Words.Dat lost lines or grew by more than one turn's learning");

        const bool w1_changed = !same_bytes(after.bytes[kW1], before.bytes[kW1]);
        const bool w2_changed = !same_bytes(after.bytes[kW2], before.bytes[kW2]);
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
            require(transcript.line(static_cast<std::ptrdiff_t>(transcript.count()) - 1) ==
                        "CPU:     " + reply,
                    "the transcript's last line is not the reply");
        }

        check_reply_source(source, reply, shown, before, state_before.reply_text);
        if (source != ReplySource::Pool) {
            for (std::size_t i : {kWords, kW1, kW2})
                require(same_bytes(after.bytes[i], before.bytes[i]),
                        std::string("a turn not answered from the pools learned into ") + kSayFiles[i]);
        }

        for (std::size_t i : {kW1, kW2}) {
            if (same_bytes(after.bytes[i], before.bytes[i]))
                continue;
            std::vector<std::string> expected = before.lines(i)->to_vector();
            LineList added;
            added.add(shown);
            expected.insert(expected.end(), added.lines().begin(), added.lines().end());
            require(*after.lines(i) == expected,
                    std::string("a pool did not get exactly the shown phrase: ") + kSayFiles[i]);
        }

        if (cpu_cpu_) {
            LineList sent;
            sent.add(reply);
            const Bytes written = scratch_.get(exchange_file());
            require(written && *written == sent.text(), "the exchange file does not hold the reply");
        }
    }

    Scratch& scratch_;
    LinesOf parse_;
    EngineContext context_{scratch_.root(), scratch_.root() / "drives", system_wall_clock, scratch_.files()};
    std::uint32_t clock_;
    Random random_{[this] { return clock_ += 7919; }};
    Dialogue dialogue_{context_, random_};
    RecordingHost host_;
    bool cpu_cpu_;
};

void check_say_turns_in(Scratch& scratch, std::string_view data)
{
    const SayInput in = parse_say_input(data);
    write_base(scratch, in);
    SayRun run(scratch, in.cpu_cpu, in.clock);
    for (const std::string& phrase : in.phrases)
        run.run(phrase);
}

}  // namespace

void check_say_turns(std::string_view data)
{
    MemoryScratch scratch;
    check_say_turns_in(scratch, data);
}

void check_say_turns_on_disk(std::string_view data)
{
    DiskScratch scratch;
    check_say_turns_in(scratch, data);
}

}  // namespace tarsel::fuzz
