#include "engine/rtf/rtf.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>

#include "engine/text/code_pages.h"
#include "engine/text/cp1251.h"
#include "engine/version.h"

namespace tarsel {

namespace {

constexpr bool is_letter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

constexpr bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// Value of every byte as a hexadecimal digit; -1 for the bytes that are none.
constexpr std::array<signed char, 256> kHexValue = [] {
    std::array<signed char, 256> t{};
    for (auto& v : t)
        v = -1;
    for (int c = '0'; c <= '9'; ++c)
        t[static_cast<std::size_t>(c)] = static_cast<signed char>(c - '0');
    for (int c = 'a'; c <= 'f'; ++c)
        t[static_cast<std::size_t>(c)] = static_cast<signed char>(c - 'a' + 10);
    for (int c = 'A'; c <= 'F'; ++c)
        t[static_cast<std::size_t>(c)] = static_cast<signed char>(c - 'A' + 10);
    return t;
}();

int hex_value(char c)
{
    return kHexValue[static_cast<unsigned char>(c)];
}

// The bytes that end a run of plain text: syntax, source line ends, NUL.
// With a code page other than Windows-1251 the bytes from 0x80 up end a run
// too, as they have to be translated one by one.
constexpr std::array<bool, 256> stop_bytes(bool high)
{
    std::array<bool, 256> t{};
    for (const char c : {'\\', '{', '}', '\r', '\n', '\0'})
        t[static_cast<unsigned char>(c)] = true;
    for (int b = 0x80; high && b < 0x100; ++b)
        t[static_cast<std::size_t>(b)] = true;
    return t;
}
constexpr std::array<bool, 256> kStopLow = stop_bytes(false);
constexpr std::array<bool, 256> kStopHigh = stop_bytes(true);

// What a control word does.
enum class Action : unsigned char {
    Paragraph,     // ends a line: \par, \line, \cell
    RowEnd,        // ends a line that holds text: \row
    PageBreak,     // \page, \sect: as a word processor shows them
    Symbol,        // a character of its own (\tab, \emdash ...)
    Binary,        // \binN
    Unicode,       // \uN
    FallbackSize,  // \ucN
    DocCodePage,   // \ansicpgN, \mac, \pc, \pca
    Font,          // \fN
    FontCharset,   // \fcharsetN
    FontCodePage,  // \cpgN
    DefaultFont,   // \deffN
    Plain,         // \plain: the default font again
    FontTable,     // \fonttbl
    Destination,   // a group whose content is no text of the document
};

struct Keyword {
    std::string_view word;
    Action action;
    int value = 0;  // the symbol's byte; the code page of \mac, \pc, \pca
};

// Sorted by word. The destinations are groups of tables, document
// information, pictures, objects, fields' instructions, headers and
// footers, generated numbers and list labels.
constexpr Keyword kKeywords[] = {
    {"aftnsep", Action::Destination},
    {"aftnsepc", Action::Destination},
    {"annotation", Action::Destination},
    {"ansicpg", Action::DocCodePage},
    {"atnauthor", Action::Destination},
    {"atnid", Action::Destination},
    {"author", Action::Destination},
    {"bin", Action::Binary},
    {"bkmkend", Action::Destination},
    {"bkmkstart", Action::Destination},
    {"bullet", Action::Symbol, 0x95},
    {"buptim", Action::Destination},
    {"cell", Action::Paragraph},
    {"colortbl", Action::Destination},
    {"comment", Action::Destination},
    {"company", Action::Destination},
    {"cpg", Action::FontCodePage},
    {"creatim", Action::Destination},
    {"datastore", Action::Destination},
    {"deff", Action::DefaultFont},
    {"doccomm", Action::Destination},
    {"docvar", Action::Destination},
    {"emdash", Action::Symbol, 0x97},
    {"emspace", Action::Symbol, ' '},
    {"endash", Action::Symbol, 0x96},
    {"enspace", Action::Symbol, ' '},
    {"f", Action::Font},
    {"fcharset", Action::FontCharset},
    {"filetbl", Action::Destination},
    {"fldinst", Action::Destination},
    {"fonttbl", Action::FontTable},
    {"footer", Action::Destination},
    {"footerf", Action::Destination},
    {"footerl", Action::Destination},
    {"footerr", Action::Destination},
    {"footnote", Action::Destination},
    {"ftnsep", Action::Destination},
    {"ftnsepc", Action::Destination},
    {"generator", Action::Destination},
    {"header", Action::Destination},
    {"headerf", Action::Destination},
    {"headerl", Action::Destination},
    {"headerr", Action::Destination},
    {"info", Action::Destination},
    {"keywords", Action::Destination},
    {"ldblquote", Action::Symbol, 0x93},
    {"line", Action::Paragraph},
    {"listoverridetable", Action::Destination},
    {"listtable", Action::Destination},
    {"listtext", Action::Destination},
    {"lquote", Action::Symbol, 0x91},
    {"mac", Action::DocCodePage, 10000},
    {"nestcell", Action::Paragraph},
    {"nestrow", Action::RowEnd},
    {"nonshppict", Action::Destination},
    {"objdata", Action::Destination},
    {"object", Action::Destination},
    {"operator", Action::Destination},
    {"page", Action::PageBreak},
    {"par", Action::Paragraph},
    {"pc", Action::DocCodePage, 437},
    {"pca", Action::DocCodePage, 850},
    {"pict", Action::Destination},
    {"plain", Action::Plain},
    {"pn", Action::Destination},
    {"pntext", Action::Destination},
    {"printim", Action::Destination},
    {"qmspace", Action::Symbol, ' '},
    {"rdblquote", Action::Symbol, 0x94},
    {"revtbl", Action::Destination},
    {"revtim", Action::Destination},
    {"row", Action::RowEnd},
    {"rquote", Action::Symbol, 0x92},
    {"rsidtbl", Action::Destination},
    {"sect", Action::PageBreak},
    {"shpinst", Action::Destination},
    {"stylesheet", Action::Destination},
    {"subject", Action::Destination},
    {"tab", Action::Symbol, '\t'},
    {"template", Action::Destination},
    {"themedata", Action::Destination},
    {"title", Action::Destination},
    {"u", Action::Unicode},
    {"uc", Action::FallbackSize},
    {"xmlnstbl", Action::Destination},
};
static_assert(std::is_sorted(std::begin(kKeywords), std::end(kKeywords),
                             [](const Keyword& a, const Keyword& b) { return a.word < b.word; }));

const Keyword* find_keyword(std::string_view word)
{
    const auto it = std::lower_bound(std::begin(kKeywords), std::end(kKeywords), word,
                                     [](const Keyword& k, std::string_view w) { return k.word < w; });
    return (it != std::end(kKeywords) && it->word == word) ? it : nullptr;
}

// Windows-1251 for a \uN character (N taken as unsigned 16-bit when
// negative); surrogates are handled by the reader.
char unicode_char(std::uint32_t code)
{
    if (code < 0x80)
        return static_cast<char>(code);
    if (code - 0x410 < 0x40)  // А-я
        return static_cast<char>(code - 0x410 + 0xC0);
    return document_char_to_cp1251(code);
}

// Formatting state that a group saves and restores.
struct GroupState {
    bool skip = false;  // inside a destination that is no text
    bool font_table = false;
    int uc = 1;     // fallback characters after \uN
    int font = -1;  // \fN; -1 for the default font
    friend bool operator==(const GroupState&, const GroupState&) = default;
};

// Everything the reader knows of the document besides its input and
// output positions: with the same state, the same bytes read the same.
struct ReaderState {
    std::size_t bin_left_ = 0;
    std::size_t depth_ = 0;
    std::size_t unsaved_ = 0;
    bool started_ = false;
    bool done_ = false;
    bool text_mode_ = false;
    bool high_surrogate_ = false;
    bool dbcs_trail_ = false;
    bool page_pending_ = false;
    int pending_skip_ = 0;
    GroupState state_;
    std::vector<GroupState> stack_;

    int doc_code_page_ = 1251;
    int default_font_ = -1;
    int font_defined_ = -1;
    std::vector<int> font_code_pages_;
    int code_page_number_ = 0;
    const CodePage* code_page_ = nullptr;
    const char* table_ = nullptr;
    const bool* stop_ = nullptr;

    friend bool operator==(const ReaderState&, const ReaderState&) = default;
};

// The reader proper. It appends the decoded text of the document to `text`
// and the end of every line to `line_ends`; with `lines` given, it moves
// the finished lines out into it as it goes, so `text` holds only the line
// being read.
// `Text` is std::string or TextBuffer, `Ends` the matching vector of offsets.
template <class Text, class Ends> class Reader : private ReaderState {
public:
    Reader(Text& text, Ends& line_ends, std::vector<std::string>* lines = nullptr)
        : text_(text), ends_(line_ends), lines_(lines), line_start_(text.size())
    {
        refresh_code_page();
    }

    // A reader that goes on from `from`, the state of another reader of the
    // same document, as if it had read what that one has read.
    Reader(Text& text, Ends& line_ends, const ReaderState& from)
        : ReaderState(from), text_(text), ends_(line_ends), lines_(nullptr), line_start_(text.size())
    {
    }

    const ReaderState& state() const { return *this; }

    // Whether text of a line has been read that no line end has ended yet
    // (between two pieces).
    bool line_open() const { return text_.size() > line_start_; }

    // Reads the next piece of the document. A piece must not end inside a
    // control word or symbol; a piece that ends right after a line feed
    // never does (binary data of \bin may run on into the next piece).
    void feed(std::string_view piece)
    {
        const char* const begin = piece.data();
        end_ = begin + piece.size();
        const std::size_t bin = std::min(bin_left_, piece.size());
        p_ = begin + bin;
        bin_left_ -= bin;
        while (p_ < end_ && !done_) {
            // Output never outgrows input: every byte of text costs at least
            // one byte of the document (the '?' of a lone surrogate is paid
            // for by its \uN), so a slice of the input needs that much room
            // and a little slack.
            const std::size_t slice = std::min<std::size_t>(static_cast<std::size_t>(end_ - p_), kSlice);
            open_output(slice + kSlack);
            run(p_ + slice);
            close_output();
            if (lines_)
                move_lines_out();
        }
    }

    void finish()
    {
        open_output(kSlack);
        if (high_surrogate_)
            put_pending_surrogate();
        if (used() > line_start_)
            end_line();
        close_output();
        if (lines_)
            move_lines_out();
    }

private:
    static constexpr std::size_t kSlice = 64 * 1024;
    static constexpr std::size_t kSlack = 16;
    // Deeper groups than this are only counted; they share the state of the
    // deepest saved group, so memory stays bounded on hostile input.
    static constexpr std::size_t kMaxSavedDepth = 256;
    // Fonts with higher numbers are read in the document's code page.
    static constexpr int kMaxFonts = 4096;

    // --- output -----------------------------------------------------------

    void open_output(std::size_t room)
    {
        const std::size_t size = text_.size();
        text_.resize(size + room);
        out_ = text_.data() + size;
    }

    void close_output()
    {
        text_.resize(used());
        out_ = nullptr;
    }

    std::size_t used() const { return static_cast<std::size_t>(out_ - text_.data()); }

    bool in_text() const { return depth_ > 0 && !state_.skip; }

    void put_pending_surrogate()
    {
        high_surrogate_ = false;
        *out_++ = '?';  // the character it began lies outside Windows-1251
    }

    // A character of the document's text, already in Windows-1251.
    void emit(char byte)
    {
        if (!in_text())
            return;
        if (high_surrogate_)
            put_pending_surrogate();
        *out_++ = byte;
    }

    // A byte in the current code page (a literal byte or \'xx).
    void emit_code_byte(unsigned char byte)
    {
        if (!in_text())
            return;
        if (dbcs_trail_) {
            dbcs_trail_ = false;  // the second byte of a character already read
            return;
        }
        if (code_page_->double_byte && code_page_->lead[byte]) {
            emit('?');
            dbcs_trail_ = true;
            return;
        }
        emit(table_[byte]);
    }

    void end_line()
    {
        ends_.push_back(used());
        line_start_ = used();
        page_pending_ = false;
        dbcs_trail_ = false;
    }

    void line_break()
    {
        if (!in_text())
            return;
        if (high_surrogate_)
            put_pending_surrogate();
        end_line();
    }

    bool line_has_text() const { return used() > line_start_ || high_surrogate_; }

    void move_lines_out()
    {
        if constexpr (std::is_same_v<Text, std::string>) {
            move_string_lines_out();
        }
    }

    void move_string_lines_out()
    {
        std::size_t start = 0;
        for (const std::size_t end : ends_) {
            lines_->emplace_back(text_.data() + start, end - start);
            start = end;
        }
        ends_.clear();
        text_.erase(0, start);
        line_start_ -= start;
    }

    // --- the scan -------------------------------------------------------

    // Reads the document up to `slice_end` (the last token may run on past
    // it, up to the end of the piece).
    void run(const char* const slice_end)
    {
        while (p_ < slice_end && !done_) {
            if (text_mode_) {
                fast_text(slice_end);
                if (p_ >= slice_end)
                    break;
            }
            step();
            text_mode_ = in_text() && pending_skip_ == 0 && !high_surrogate_ && !dbcs_trail_ &&
                !code_page_->double_byte && !done_;
        }
    }

    // The document's text while nothing is skipped: plain bytes are copied,
    // source line ends passed over, and \'xx, \uN with its fallback and
    // \par are read in place. Stops before anything else, which step() then
    // reads by the general rules.
    void fast_text(const char* const slice_end)
    {
        const char* p = p_;
        char* out = out_;
        const char* const end = end_;
        const bool* const stop = stop_;
        const char* const table = table_;
        // Read once: stores through `out` may alias any member.
        const int uc = state_.uc;
        while (p < slice_end) {
            const char c = *p;
            if (c != '\\') {
                if (!stop[static_cast<unsigned char>(c)]) {
                    *out++ = c;
                    ++p;
                    continue;
                }
                if (c == '\r' || c == '\n' || c == '\0') {
                    ++p;  // source layout, not text
                    continue;
                }
                break;
            }
            if (end - p < 5)
                break;
            const char c1 = p[1];
            if (c1 == '\'') {
                const int hi = hex_value(p[2]);
                const int lo = hex_value(p[3]);
                if ((hi | lo) < 0)
                    break;
                *out++ = table[hi * 16 + lo];
                p += 4;
                continue;
            }
            if (c1 == 'u' && uc == 1 && end - p >= 10 && p[2] == '1' && (p[3] == '0' || p[3] == '1') &&
                is_digit(p[4]) && is_digit(p[5]) && p[6] == '\\' && p[7] == '\'' &&
                (hex_value(p[8]) | hex_value(p[9])) >= 0) {
                // As this program writes a Cyrillic letter: \u10NN or \u11NN
                // and its \'xx fallback (the general rules below read the
                // same).
                const auto code =
                    static_cast<std::uint32_t>(1000 + (p[3] - '0') * 100 + (p[4] - '0') * 10 + (p[5] - '0'));
                *out++ = unicode_char(code);
                p += 10;
                continue;
            }
            if (c1 == 'u' && is_digit(p[2])) {
                // \uN: up to five digits, then the delimiting space, then the
                // fallback, which is passed over here when it is one \'xx or
                // one plain character.
                const char* d = p + 2;
                std::uint32_t code = 0;
                const char* const digits_end = end - p > 7 ? p + 7 : end;
                while (d < digits_end && is_digit(*d))
                    code = code * 10 + static_cast<std::uint32_t>(*d++ - '0');
                if (d >= end || is_digit(*d) || code >= 0xD800)
                    break;  // long numbers and surrogates
                if (*d == ' ')
                    ++d;
                int skip = 0;
                if (uc == 1) {
                    if (end - d >= 4 && d[0] == '\\' && d[1] == '\'' &&
                        (hex_value(d[2]) | hex_value(d[3])) >= 0)
                        d += 4;
                    else if (d < end && !kStopLow[static_cast<unsigned char>(*d)])
                        ++d;
                    else
                        skip = 1;
                } else if (uc > 1) {
                    skip = uc;
                }
                *out++ = unicode_char(code);
                p = d;
                if (skip > 0) {
                    pending_skip_ = skip;
                    text_mode_ = false;
                    break;
                }
                continue;
            }
            if (c1 == 'p' && p[2] == 'a' && p[3] == 'r' && !is_letter(p[4]) && !is_digit(p[4]) &&
                p[4] != '-') {
                p += p[4] == ' ' ? 5 : 4;
                const auto at = static_cast<std::size_t>(out - text_.data());
                ends_.push_back(at);
                line_start_ = at;
                page_pending_ = false;
                continue;
            }
            break;
        }
        p_ = p;
        out_ = out;
    }

    // One token of the document by the general rules.
    void step()
    {
        const char c = *p_++;
        switch (c) {
        case '{':
            open_group();
            break;
        case '}':
            close_group();
            break;
        case '\\':
            control();
            break;
        case '\r':
        case '\n':
        case '\0':
            break;  // source layout, not text
        default:
            if (!eat_fallback())
                emit_code_byte(static_cast<unsigned char>(c));
            break;
        }
    }

    void open_group()
    {
        pending_skip_ = 0;
        if (depth_ == 0 && started_) {
            // A second top-level group after the document ended is not read.
            done_ = true;
            return;
        }
        started_ = true;
        ++depth_;
        if (stack_.size() < kMaxSavedDepth)
            stack_.push_back(state_);
        else
            ++unsaved_;
    }

    void close_group()
    {
        pending_skip_ = 0;
        if (depth_ == 0)
            return;
        --depth_;
        if (unsaved_ > 0) {
            --unsaved_;
        } else if (!stack_.empty()) {
            state_ = stack_.back();
            stack_.pop_back();
            refresh_code_page();
        }
        if (depth_ == 0)
            done_ = true;  // the document's group is closed; what follows is no text
    }

    // Whether the next character is eaten as a \uN fallback.
    bool eat_fallback()
    {
        if (pending_skip_ > 0) {
            --pending_skip_;
            return true;
        }
        return false;
    }

    void control()
    {
        if (p_ >= end_)
            return;
        const char c = *p_;
        if (is_letter(c)) {
            control_word();
            return;
        }
        ++p_;
        switch (c) {
        case '\'': {
            const int hi = p_ < end_ ? hex_value(*p_) : -1;
            if (hi < 0)
                return;  // "\'" without hex digits: dropped
            ++p_;
            const int lo = p_ < end_ ? hex_value(*p_) : -1;
            if (lo < 0)
                return;  // one hex digit only: dropped with it
            ++p_;
            if (!eat_fallback())
                emit_code_byte(static_cast<unsigned char>(hi * 16 + lo));
            return;
        }
        case '\\':
        case '{':
        case '}':
            if (!eat_fallback())
                emit(c);
            return;
        case '~':
            if (!eat_fallback())
                emit('\xA0');  // no-break space
            return;
        case '_':
            if (!eat_fallback())
                emit('-');  // no-break hyphen
            return;
        case '\r':
        case '\n':
            // A backslash before a line end stands for \par.
            if (!eat_fallback())
                line_break();
            return;
        case '*':
            // The group is an ignorable destination. The document's own
            // group is never dropped this way.
            if (depth_ > 1)
                state_.skip = true;
            return;
        default:
            eat_fallback();  // \- (optional hyphen), \| , \: and unknown symbols
            return;
        }
    }

    void control_word()
    {
        const char* const start = p_;
        while (p_ < end_ && is_letter(*p_))
            ++p_;
        const std::string_view word(start, static_cast<std::size_t>(p_ - start));

        bool has_param = false;
        bool negative = false;
        std::int64_t param = 0;
        if (p_ < end_ && *p_ == '-' && end_ - p_ > 1 && is_digit(p_[1])) {
            negative = true;
            ++p_;
        }
        while (p_ < end_ && is_digit(*p_)) {
            has_param = true;
            if (param < 100000000)  // saturate: a parameter of many digits is garbage anyway
                param = param * 10 + (*p_ - '0');
            ++p_;
        }
        if (negative)
            param = -param;
        if (p_ < end_ && *p_ == ' ')
            ++p_;  // the delimiting space belongs to the control word

        const Keyword* const k = find_keyword(word);
        if (!k) {
            eat_fallback();
            return;
        }
        switch (k->action) {
        case Action::Binary: {
            // Binary data: never text, skipped byte for byte.
            const auto n = static_cast<std::size_t>(std::max<std::int64_t>(param, 0));
            const std::size_t here = std::min(n, static_cast<std::size_t>(end_ - p_));
            p_ += here;
            bin_left_ = n - here;  // the rest lies in the next pieces
            eat_fallback();
            return;
        }
        case Action::Unicode:
            if (!has_param)
                eat_fallback();
            else if (!eat_fallback())
                unicode(param);
            return;
        case Action::FallbackSize:
            state_.uc = static_cast<int>(std::clamp<std::int64_t>(has_param ? param : 1, 0, 64));
            return;
        default:
            break;
        }
        if (eat_fallback())
            return;

        switch (k->action) {
        case Action::Paragraph:
            line_break();
            break;
        case Action::RowEnd:
            // A row's last cell has ended its line already.
            if (in_text() && line_has_text())
                line_break();
            break;
        case Action::PageBreak:
            // A break on an empty line only marks it; a second one ends it.
            if (in_text()) {
                if (line_has_text() || page_pending_)
                    line_break();
                else
                    page_pending_ = true;
            }
            break;
        case Action::Symbol:
            emit(static_cast<char>(k->value));
            break;
        case Action::DocCodePage:
            doc_code_page_ =
                k->value != 0 ? k->value : static_cast<int>(std::clamp<std::int64_t>(param, 0, 65535));
            refresh_code_page();
            break;
        case Action::Font:
            if (!has_param)
                break;
            if (state_.font_table) {
                font_defined_ = static_cast<int>(std::clamp<std::int64_t>(param, -1, kMaxFonts));
            } else {
                state_.font = static_cast<int>(std::clamp<std::int64_t>(param, -1, kMaxFonts));
                refresh_code_page();
            }
            break;
        case Action::FontCharset:
            if (state_.font_table && has_param)
                define_font_code_page(
                    charset_code_page(static_cast<int>(std::clamp<std::int64_t>(param, 0, 255))));
            break;
        case Action::FontCodePage:
            if (state_.font_table && has_param && find_code_page(static_cast<int>(param)))
                define_font_code_page(static_cast<int>(param));
            break;
        case Action::DefaultFont:
            default_font_ = static_cast<int>(std::clamp<std::int64_t>(param, -1, kMaxFonts));
            refresh_code_page();
            break;
        case Action::Plain:
            state_.font = -1;
            refresh_code_page();
            break;
        case Action::FontTable:
            if (depth_ > 1) {
                state_.skip = true;
                state_.font_table = true;
            }
            break;
        case Action::Destination:
            if (depth_ > 1)
                state_.skip = true;
            break;
        default:
            break;
        }
    }

    void unicode(std::int64_t param)
    {
        std::int64_t code = param;
        if (code < 0)
            code += 65536;
        pending_skip_ = state_.uc;
        if (!in_text())
            return;
        if (code >= 0xD800 && code <= 0xDBFF) {
            // The first half of a character beyond the 16-bit range: it
            // reads as one "?" with its second half, or alone.
            if (high_surrogate_)
                put_pending_surrogate();
            high_surrogate_ = true;
            return;
        }
        if (code >= 0xDC00 && code <= 0xDFFF && high_surrogate_) {
            put_pending_surrogate();
            return;
        }
        emit(code >= 0 && code <= 0x10FFFF ? unicode_char(static_cast<std::uint32_t>(code)) : '?');
    }

    void define_font_code_page(int code_page)
    {
        if (font_defined_ < 0 || font_defined_ >= kMaxFonts)
            return;
        const auto i = static_cast<std::size_t>(font_defined_);
        if (font_code_pages_.size() <= i)
            font_code_pages_.resize(i + 1, 0);
        font_code_pages_[i] = code_page;
    }

    // The code page of the text from here: the current font's, or the
    // document's when the font has none of its own.
    void refresh_code_page()
    {
        const int font = state_.font >= 0 ? state_.font : default_font_;
        int number = 0;
        if (font >= 0 && static_cast<std::size_t>(font) < font_code_pages_.size())
            number = font_code_pages_[static_cast<std::size_t>(font)];
        if (number == 0)
            number = doc_code_page_;
        if (code_page_ && number == code_page_number_)
            return;
        code_page_number_ = number;
        code_page_ = find_code_page(number);
        if (!code_page_)
            code_page_ = &cp1251_code_page();
        table_ = code_page_->to_cp1251.data();
        stop_ = code_page_->identity ? kStopLow.data() : kStopHigh.data();
    }

    Text& text_;
    Ends& ends_;
    std::vector<std::string>* lines_;
    std::size_t line_start_;
    char* out_ = nullptr;

    const char* p_ = nullptr;
    const char* end_ = nullptr;
};

// --- writer ---------------------------------------------------------------

// How each byte is written: itself, "\\" + itself, "\\tab ", "\\'xx" for
// the other ASCII control bytes, "\\uN\\'xx" for the rest. Entries are
// copied whole (16 bytes) and advanced by their size.
struct Escape {
    char text[15];
    unsigned char size;
};
constexpr std::size_t kMaxEscape = 12;  // "\u-32768\'xx", never reached

std::array<Escape, 256> make_escapes()
{
    constexpr char kHex[] = "0123456789abcdef";
    std::array<Escape, 256> t{};
    for (int b = 0; b < 256; ++b) {
        Escape& e = t[static_cast<std::size_t>(b)];
        const char c = static_cast<char>(b);
        std::string s;
        if (c == '\\' || c == '{' || c == '}') {
            s = {'\\', c};
        } else if (c == '\t') {
            s = "\\tab ";
        } else if (b < 0x20 || b == 0x7F) {
            s = {'\\', '\'', kHex[b >> 4], kHex[b & 0x0F]};
        } else if (b >= 0x80) {
            // \uN takes a signed 16-bit number.
            auto n = static_cast<std::int32_t>(cp1251_to_unicode(static_cast<unsigned char>(b)));
            if (n > 32767)
                n -= 65536;
            s = "\\u" + std::to_string(n) + "\\'" + kHex[b >> 4] + kHex[b & 0x0F];
        } else {
            s = {c};
        }
        std::memcpy(e.text, s.data(), s.size());
        e.size = static_cast<unsigned char>(s.size());
    }
    return t;
}

const std::array<Escape, 256>& escapes()
{
    static const std::array<Escape, 256> t = make_escapes();
    return t;
}

// The generator entry tells word processors whose document it is; without
// one, some take it for another program's and rework its runs of spaces.
constexpr std::string_view kDocumentStart = "{\\rtf1\\ansi\\ansicpg1251\\deff0\\deflang1049"
                                            "{\\fonttbl{\\f0\\fnil\\fcharset204 MS Sans Serif;}}\r\n"
                                            "{\\*\\generator Tarsel " TARSEL_VERSION ";}"
                                            "\\viewkind4\\uc1\\pard\\f0\\fs16 ";
constexpr std::string_view kParagraphEnd = "\\par\r\n";
constexpr std::string_view kDocumentEnd = "}\r\n";

// Escapes `line` to `out`, which has room for kMaxEscape bytes per byte of
// the line plus sizeof(Escape); returns the end of what was written.
char* put_escaped(char* out, std::string_view line, const std::array<Escape, 256>& table)
{
    for (const char c : line) {
        const Escape& e = table[static_cast<unsigned char>(c)];
        std::memcpy(out, &e, sizeof e);
        out += e.size;
    }
    return out;
}

constexpr std::size_t kChunk = std::size_t{1} << 20;
constexpr std::size_t kChunkSlack = sizeof(Escape) + kParagraphEnd.size();

// Writes the document into buffers of kChunk bytes (and kChunkSlack to
// spare): `buffers.first()` gives the buffer to fill, `buffers.flush(buf,
// used)` hands a filled one on and gives the next.
template <typename Lines, typename Buffers> void produce_rtf_into(const Lines& lines, Buffers& buffers)
{
    const std::array<Escape, 256>& table = escapes();
    char* buf = buffers.first();
    std::size_t used = 0;
    const auto flush = [&] {
        if (used > 0)
            buf = buffers.flush(buf, used);
        used = 0;
    };
    const auto put = [&](std::string_view text) {
        if (used + text.size() > kChunk)
            flush();
        std::memcpy(buf + used, text.data(), text.size());
        used += text.size();
    };
    put(kDocumentStart);
    for (const std::string_view line : lines) {
        // A long line goes in pieces, so the buffer never grows.
        std::string_view rest = line;
        do {
            const std::string_view piece = rest.substr(0, kChunk / kMaxEscape);
            rest.remove_prefix(piece.size());
            if (used + piece.size() * kMaxEscape > kChunk)
                flush();
            used = static_cast<std::size_t>(put_escaped(buf + used, piece, table) - buf);
        } while (!rest.empty());
        std::memcpy(buf + used, kParagraphEnd.data(), kParagraphEnd.size());
        used += kParagraphEnd.size();
    }
    put(kDocumentEnd);
    flush();
}

char* writer_buffer()
{
    // Kept from save to save: fresh memory is costly to touch, and this
    // buffer is all the writer needs.
    thread_local TextBuffer kept(kChunk + kChunkSlack);
    return kept.data();
}

// One buffer, handed to `out` each time it is full.
template <typename Out> struct DirectBuffers {
    Out& out;
    char* first() { return writer_buffer(); }
    char* flush(char* buf, std::size_t used)
    {
        out(std::string_view(buf, used));
        return buf;
    }
};

// Hands the document to `out` in pieces of about kChunk bytes.
template <typename Lines, typename Out> void produce_rtf(const Lines& lines, Out&& out)
{
    DirectBuffers<std::remove_reference_t<Out>> buffers{out};
    produce_rtf_into(lines, buffers);
}

// produce_rtf() with the escaping on a worker thread, a few pieces ahead of
// `out`, which runs on the calling thread (as a rule it writes to a file,
// which costs as much as the escaping).
class PipelinedWriter {
public:
    template <typename Lines> void run(const Lines& lines, const std::function<void(std::string_view)>& out)
    {
        thread_local std::array<TextBuffer, kBuffers> kept;
        for (std::size_t i = 0; i < kBuffers; ++i) {
            kept[i].reserve(kChunk + kChunkSlack);
            bufs_[i] = kept[i].data();
            free_.push_back(i);
        }
        std::thread worker([&] {
            try {
                produce_rtf_into(lines, *this);
            } catch (const Stopped&) {
            } catch (...) {
                const std::lock_guard lock(m_);
                error_ = std::current_exception();
            }
            const std::lock_guard lock(m_);
            done_ = true;
            cv_.notify_all();
        });
        try {
            for (;;) {
                std::unique_lock lock(m_);
                cv_.wait(lock, [&] { return !filled_.empty() || done_; });
                if (filled_.empty())
                    break;
                const auto [i, used] = filled_.front();
                filled_.pop_front();
                lock.unlock();
                out(std::string_view(bufs_[i], used));
                lock.lock();
                free_.push_back(i);
                cv_.notify_all();
            }
        } catch (...) {
            {
                const std::lock_guard lock(m_);
                stop_ = true;
                cv_.notify_all();
            }
            worker.join();
            throw;
        }
        worker.join();
        if (error_)
            std::rethrow_exception(error_);
    }

    // The worker's side (produce_rtf_into's buffers).
    char* first() { return bufs_[next_free()]; }
    char* flush(char* buf, std::size_t used)
    {
        {
            const std::lock_guard lock(m_);
            filled_.emplace_back(index_of(buf), used);
            cv_.notify_all();
        }
        return bufs_[next_free()];
    }

private:
    static constexpr std::size_t kBuffers = 3;
    struct Stopped {};

    std::size_t next_free()
    {
        std::unique_lock lock(m_);
        cv_.wait(lock, [&] { return !free_.empty() || stop_; });
        if (stop_)
            throw Stopped{};
        const std::size_t i = free_.back();
        free_.pop_back();
        return i;
    }
    std::size_t index_of(const char* buf) const
    {
        return static_cast<std::size_t>(std::find(bufs_.begin(), bufs_.end(), buf) - bufs_.begin());
    }

    std::array<char*, kBuffers> bufs_{};
    std::mutex m_;
    std::condition_variable cv_;
    std::vector<std::size_t> free_;
    std::deque<std::pair<std::size_t, std::size_t>> filled_;
    bool done_ = false;
    bool stop_ = false;
    std::exception_ptr error_;
};

}  // namespace

bool is_rtf(std::string_view bytes)
{
    std::size_t i = 0;
    while (i < bytes.size() && (bytes[i] == ' ' || bytes[i] == '\t' || bytes[i] == '\r' || bytes[i] == '\n'))
        ++i;
    return bytes.substr(i).starts_with("{\\rtf");
}

using StringReader = Reader<std::string, std::vector<std::size_t>>;
using BufferReader = Reader<TextBuffer, LineEnds>;

std::vector<std::string> read_rtf(std::string_view rtf)
{
    std::vector<std::string> lines;
    std::string text;
    std::vector<std::size_t> ends;
    StringReader reader(text, ends, &lines);
    reader.feed(rtf);
    reader.finish();
    return lines;
}

void read_rtf(std::string_view rtf, std::string& text, std::vector<std::size_t>& line_ends)
{
    StringReader reader(text, line_ends);
    reader.feed(rtf);
    reader.finish();
}

struct RtfPieceReader::Impl {
    // Own buffers, used when the caller gives none.
    std::string own_text;
    std::vector<std::size_t> own_ends;
    std::vector<std::string> own_lines;
    std::string* text = nullptr;
    std::vector<std::size_t>* ends = nullptr;
    std::size_t text_start = 0;  // where the first line read here starts
    std::size_t first_line = 0;  // of line_ends, the first read here
    std::optional<StringReader> string_reader;
    std::optional<BufferReader> buffer_reader;
    std::string pending;  // what follows the last line feed read so far
    bool finished = false;

    void feed(std::string_view whole_lines)
    {
        if (string_reader)
            string_reader->feed(whole_lines);
        else
            buffer_reader->feed(whole_lines);
    }
    void finish()
    {
        if (string_reader)
            string_reader->finish();
        else
            buffer_reader->finish();
    }
    bool owns() const { return text == &own_text; }
};

RtfPieceReader::RtfPieceReader() : impl_(std::make_unique<Impl>())
{
    impl_->text = &impl_->own_text;
    impl_->ends = &impl_->own_ends;
    impl_->string_reader.emplace(impl_->own_text, impl_->own_ends, &impl_->own_lines);
}

RtfPieceReader::RtfPieceReader(std::string& text, std::vector<std::size_t>& line_ends)
    : impl_(std::make_unique<Impl>())
{
    impl_->text = &text;
    impl_->ends = &line_ends;
    impl_->text_start = text.size();
    impl_->first_line = line_ends.size();
    impl_->string_reader.emplace(text, line_ends);
}

RtfPieceReader::RtfPieceReader(TextBuffer& text, LineEnds& line_ends) : impl_(std::make_unique<Impl>())
{
    impl_->buffer_reader.emplace(text, line_ends);
}

struct RtfPieceReader::Checkpoint::State {
    ReaderState reader;
};

bool operator==(const RtfPieceReader::Checkpoint& a, const RtfPieceReader::Checkpoint& b)
{
    return a.state_ && b.state_ && a.state_->reader == b.state_->reader;
}

RtfPieceReader::RtfPieceReader(TextBuffer& text, LineEnds& line_ends, const Checkpoint& from)
    : impl_(std::make_unique<Impl>())
{
    impl_->buffer_reader.emplace(text, line_ends, from.state_->reader);
}

std::optional<RtfPieceReader::Checkpoint> RtfPieceReader::checkpoint() const
{
    const Impl& m = *impl_;
    if (m.finished)
        return std::nullopt;
    const auto make = [](const auto& reader) -> std::optional<Checkpoint> {
        const ReaderState& s = reader.state();
        if (reader.line_open() || s.done_ || s.high_surrogate_)
            return std::nullopt;
        Checkpoint c;
        c.state_ = std::make_shared<const Checkpoint::State>(Checkpoint::State{s});
        return c;
    };
    return m.string_reader ? make(*m.string_reader) : make(*m.buffer_reader);
}

RtfPieceReader::~RtfPieceReader() = default;

void RtfPieceReader::feed(std::string_view piece)
{
    // Only whole lines of the source go to the reader, so no control word
    // is cut in two. A line that runs over from the last piece is completed
    // and read first; the whole lines after it are read in place.
    Impl& m = *impl_;
    if (!m.pending.empty()) {
        const std::size_t lf = piece.find('\n');
        if (lf == std::string_view::npos) {
            m.pending.append(piece);
            return;
        }
        m.pending.append(piece.substr(0, lf + 1));
        m.feed(m.pending);
        m.pending.clear();
        piece.remove_prefix(lf + 1);
    }
    const std::size_t last_lf = piece.rfind('\n');
    if (last_lf == std::string_view::npos) {
        m.pending.append(piece);
        return;
    }
    m.feed(piece.substr(0, last_lf + 1));
    m.pending.append(piece.substr(last_lf + 1));
}

void RtfPieceReader::finish_text()
{
    Impl& m = *impl_;
    if (m.finished)
        return;
    m.finished = true;
    if (!m.pending.empty()) {
        m.feed(m.pending);
        m.pending.clear();
    }
    m.finish();
}

std::vector<std::string> RtfPieceReader::finish()
{
    finish_text();
    if (!impl_->text)
        return {};  // the lines are in the caller's buffers
    if (impl_->owns())
        return std::move(impl_->own_lines);
    const std::vector<std::size_t>& ends = *impl_->ends;
    std::vector<std::string> lines;
    lines.reserve(ends.size() - impl_->first_line);
    std::size_t start = impl_->text_start;
    for (std::size_t i = impl_->first_line; i < ends.size(); ++i) {
        lines.emplace_back(impl_->text->data() + start, ends[i] - start);
        start = ends[i];
    }
    return lines;
}

std::string write_rtf(const std::vector<std::string>& lines)
{
    std::string out;
    produce_rtf(lines, [&](std::string_view piece) { out.append(piece); });
    return out;
}

void write_rtf(const std::vector<std::string>& lines, const std::function<void(std::string_view)>& out)
{
    produce_rtf(lines, out);
}

void write_rtf(const LineTable& lines, const std::function<void(std::string_view)>& out)
{
    // A large list is escaped on a second core while `out` takes the pieces.
    constexpr std::size_t kPipelineFrom = 20000;  // lines
    if (lines.size() >= kPipelineFrom && std::thread::hardware_concurrency() >= 2) {
        PipelinedWriter().run(lines, out);
        return;
    }
    produce_rtf(lines, out);
}

}  // namespace tarsel
