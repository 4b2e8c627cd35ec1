#pragma once
// A small RTF reader and writer for line lists: one paragraph per line,
// Windows-1251 text.
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/text/big_memory.h"
#include "engine/text/line_table.h"

namespace tarsel {

// True when the bytes form an RTF document (they start with "{\rtf",
// leading whitespace allowed).
bool is_rtf(std::string_view bytes);

// The text of an RTF document as lines of Windows-1251 bytes, one per
// paragraph (a table cell, a page or section break also ends one; list
// labels are no text). Characters are decoded in the code page that the
// document or its font declares (Windows-1251 when none is); a character
// that Windows-1251 lacks reads as one "?". Never throws on malformed
// input, never recurses without bound.
std::vector<std::string> read_rtf(std::string_view rtf);

// read_rtf() into one buffer: the text of every line is appended to `text`,
// the lines one after another with nothing between them, and the offset in
// `text` where each line ends is appended to `line_ends`. A line starts
// where the one before it ends; the first where `text` ended before.
void read_rtf(std::string_view rtf, std::string& text, std::vector<std::size_t>& line_ends);

// read_rtf() for a document that arrives in pieces (a file read in blocks),
// without holding the whole document: feed() the pieces in order, then
// finish().
class RtfPieceReader {
public:
    // Gathers the lines itself; finish() gives them.
    RtfPieceReader();
    // Appends to `text` and `line_ends` as the two-buffer read_rtf() does,
    // while the pieces arrive; both must outlive the reader.
    RtfPieceReader(std::string& text, std::vector<std::size_t>& line_ends);
    // The same on buffers for large documents (big_memory.h); finish()
    // then gives no lines of its own: they are in the buffers.
    RtfPieceReader(TextBuffer& text, LineEnds& line_ends);
    ~RtfPieceReader();
    RtfPieceReader(const RtfPieceReader&) = delete;
    RtfPieceReader& operator=(const RtfPieceReader&) = delete;

    void feed(std::string_view piece);
    // Ends the document: the last line, when it holds text, is ended.
    void finish_text();

    // Reading one large document in parts at the same time: where a reader
    // stands after the last whole source line it was given (what follows it
    // in the last piece is not read yet), with no paragraph open. A reader
    // made from a checkpoint reads a later part of the document, from the
    // start of a source line, as though it had read everything before; it
    // has read right when the reader of the part before it reaches an equal
    // checkpoint where that part ends.
    class Checkpoint {
    public:
        friend bool operator==(const Checkpoint& a, const Checkpoint& b);

    private:
        friend class RtfPieceReader;
        struct State;
        std::shared_ptr<const State> state_;
    };
    // Where the reader stands now; nullopt while a paragraph is open, or
    // once the document has ended.
    std::optional<Checkpoint> checkpoint() const;
    // A reader on the caller's buffers that goes on from `from`.
    RtfPieceReader(TextBuffer& text, LineEnds& line_ends, const Checkpoint& from);
    // finish_text(); then the lines read, each a string of its own (for a
    // reader on the caller's buffers, the lines read into them).
    std::vector<std::string> finish();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// An RTF document with one paragraph per line; read_rtf() gives the lines
// back unchanged for every byte value except CR and LF. Characters outside
// ASCII are written as \uN with a Windows-1251 \'xx fallback, so that
// readers which go by Unicode and older ones that go by the code page both
// read the text right.
std::string write_rtf(const std::vector<std::string>& lines);
// The same document handed to `out` in pieces of about a megabyte, so that a
// large list is written without holding its whole document in memory.
void write_rtf(const std::vector<std::string>& lines, const std::function<void(std::string_view)>& out);
void write_rtf(const LineTable& lines, const std::function<void(std::string_view)>& out);

}  // namespace tarsel
