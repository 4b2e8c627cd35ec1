#include "engine/store/rich_file_reader.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "engine/rtf/rtf.h"
#include "engine/store/file_reader.h"
#include "engine/text/cp1251.h"

namespace tarsel {

namespace {

// Files are read in pieces of at most this size through one buffer per
// thread.
constexpr std::size_t kPiece = std::size_t{1} << 20;
// How far past the middle the first source line break is looked for.
constexpr std::size_t kSplitWindow = 64 * 1024;
// The reader asks for a slice of room beyond the text it has written.
constexpr std::size_t kReaderRoom = 128 * 1024;

char* piece_buffer()
{
    // Kept for the thread's life: touching fresh memory costs more than
    // reading the bytes into it.
    thread_local TextBuffer buffer(kPiece);
    return buffer.data();
}

// Reads the file from `from` up to `to` (or its end) in pieces, handing
// each to `consume`; stops early when `stop` is set. Returns the bytes read.
template <class Consume>
std::uint64_t stream(const FileReader& file, std::size_t piece, std::uint64_t from, std::uint64_t to,
                     Consume&& consume, const std::atomic<bool>* stop = nullptr)
{
    char* const buffer = piece_buffer();
    piece = std::clamp<std::size_t>(piece, 1, kPiece);
    std::uint64_t at = from;
    while (at < to && !(stop && stop->load(std::memory_order_relaxed))) {
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(piece, to - at));
        const std::size_t n = file.read_at(at, buffer, want);
        if (n == 0)
            break;
        at += n;
        consume(std::string_view(buffer, n));
    }
    return at - from;
}

// Space for the decoded text of `document_bytes` of RTF and its line ends.
void reserve_for(TextBuffer& text, LineEnds& ends, std::uint64_t document_bytes)
{
    const auto bytes = static_cast<std::size_t>(document_bytes);
    // The text never outgrows the document.
    text.reserve(bytes + kReaderRoom);
    // A paragraph costs some bytes of the document; the table grows if the
    // guess falls short.
    ends.reserve(bytes / 32 + 16);
}

// Reads a rich-text file as its pieces arrive, deciding from its first
// bytes whether it is RTF.
class RichParser {
public:
    explicit RichParser(std::uint64_t file_size) : size_(file_size) {}

    bool decided() const { return decided_; }
    RtfPieceReader* rtf() { return rtf_ ? &*rtf_ : nullptr; }

    void feed(std::string_view piece)
    {
        if (rtf_) {
            rtf_->feed(piece);
            return;
        }
        if (decided_) {
            plain_.append(piece);
            return;
        }
        if (head_.empty() && decisive(piece)) {
            decide(piece);  // as a rule the first piece: not copied
            return;
        }
        head_.append(piece);
        if (decisive(head_)) {
            decide(head_);
            head_ = std::string();
        }
    }

    LineTable finish()
    {
        if (!decided_) {
            decide(head_);
            head_ = std::string();
        }
        if (rtf_) {
            rtf_->finish_text();
            return LineTable::adopt(std::move(text_), ends_);
        }
        constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
        if (plain_.view().starts_with(kUtf8Mark)) {
            const std::string converted = document_utf8_to_cp1251(plain_.view().substr(kUtf8Mark.size()));
            TextBuffer text(converted.size());
            text.append(converted);
            return LineTable::split(std::move(text));
        }
        return LineTable::split(std::move(plain_));
    }

private:
    // "{\rtf" after any leading white space decides it.
    static bool decisive(std::string_view bytes)
    {
        const std::size_t start = bytes.find_first_not_of(" \t\r\n");
        return start != std::string_view::npos && bytes.size() - start >= 5;
    }

    void decide(std::string_view head)
    {
        decided_ = true;
        if (is_rtf(head)) {
            reserve_for(text_, ends_, size_);
            rtf_.emplace(text_, ends_);
            rtf_->feed(head);
        } else {
            plain_.reserve(std::max(static_cast<std::size_t>(size_), head.size()));
            plain_.append(head);
        }
    }

    std::uint64_t size_;
    bool decided_ = false;
    std::string head_;
    TextBuffer text_;
    LineEnds ends_;
    std::optional<RtfPieceReader> rtf_;
    TextBuffer plain_;
};

// Where the second half of the document begins: just after the first
// source line break from the middle on; 0 when there is none near it.
std::uint64_t split_point(const FileReader& file, std::uint64_t middle)
{
    std::string window(kSplitWindow, '\0');
    const std::size_t n = file.read_at(middle, window.data(), window.size());
    // A search in bytes, not in a C string.
    const void* lf = std::memchr(window.data(), '\n', n);  // NOLINT(bugprone-not-null-terminated-result)
    if (!lf)
        return 0;
    return middle + static_cast<std::uint64_t>(static_cast<const char*>(lf) - window.data()) + 1;
}

}  // namespace

LineTable read_rich_file(const FileSystem& files, std::string_view program_path,
                         const std::filesystem::path& resolved, std::optional<FileStamp>* stamp,
                         const RichReadOptions& options, RichReadReport* report)
{
    if (report)
        *report = {};
    if (stamp)
        stamp->reset();
    const std::unique_ptr<FileReader> opened = files.open_reader(program_path, resolved);
    if (opened)
        return read_rich_file(*opened, stamp, options, report);

    // A file system of whole-file reads only: its pieces as they come. The
    // size only sets aside room; the read itself goes to the end.
    const std::optional<FileStamp> before = files.stamp(resolved);
    RichParser parser(before && before->size > 0 ? static_cast<std::uint64_t>(before->size) : 0);
    files.read(
        program_path, resolved, [&](std::string_view p) { parser.feed(p); }, stamp);
    return parser.finish();
}

LineTable read_rich_file(const FileReader& file, std::optional<FileStamp>* stamp,
                         const RichReadOptions& options, RichReadReport* report)
{
    if (report)
        *report = {};
    const std::size_t piece = options.piece;
    if (stamp)
        stamp->reset();
    const std::uint64_t size = file.size();
    constexpr std::uint64_t kToEnd = UINT64_MAX;

    RichParser parser(size);
    std::uint64_t offset = 0;
    while (!parser.decided()) {
        const std::uint64_t n =
            stream(file, piece, offset, offset + piece, [&](std::string_view p) { parser.feed(p); });
        if (n == 0)
            break;
        offset += n;
    }

    // A large document: the second half is read on a worker thread from
    // where this reader stands now, on the bet that the reader will stand
    // just so at the start of the second half (true of every document of
    // one paragraph per source line). If it does not, the bet is lost and
    // the document is read on as usual.
    RtfPieceReader* const rtf = parser.rtf();
    const std::uint64_t split = rtf && size >= options.halves_from && std::thread::hardware_concurrency() >= 2
        ? split_point(file, size / 2)
        : 0;
    const auto checkpoint = split > offset && split < size ? rtf->checkpoint() : std::nullopt;
    if (checkpoint) {
        TextBuffer text;
        LineEnds ends;
        reserve_for(text, ends, size - split);
        std::uint64_t second_read = 0;
        std::exception_ptr second_error;
        std::atomic<bool> stop{false};
        std::thread worker([&] {
            try {
                RtfPieceReader second(text, ends, *checkpoint);
                second_read = stream(
                    file, piece, split, kToEnd, [&](std::string_view p) { second.feed(p); }, &stop);
                second.finish_text();
            } catch (...) {
                second_error = std::current_exception();
            }
        });
        offset += stream(file, piece, offset, split, [&](std::string_view p) { parser.feed(p); });
        const auto reached = rtf->checkpoint();
        const bool joined = offset == split && reached && *reached == *checkpoint;
        if (!joined)
            stop = true;
        worker.join();
        if (joined) {
            if (second_error)
                std::rethrow_exception(second_error);
            LineTable lines = parser.finish();
            lines.adopt_more(std::move(text), ends);
            if (report)
                report->in_halves = true;
            if (stamp)
                *stamp = file.stamp_if_unchanged(offset + second_read);
            return lines;
        }
    }

    offset += stream(file, piece, offset, kToEnd, [&](std::string_view p) { parser.feed(p); });
    LineTable lines = parser.finish();
    if (stamp)
        *stamp = file.stamp_if_unchanged(offset);
    return lines;
}

}  // namespace tarsel
