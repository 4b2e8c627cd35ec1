/*
 * Keeps each line as a span into shared TextBuffer blocks. The constructors and push_back copy
 * bytes into the spare room of the last block through room(), while adopt, adopt_more and split
 * point spans straight into a text the table takes over. Removing a line drops only its span, so
 * its bytes stay until clear() or until no table shares the block.
 */
#include "engine/text/line_table.h"

#include <algorithm>
#include <cstring>

#include "engine/text/line_breaks.h"

namespace tarsel {

namespace {

// The room a block for added lines is made with.
constexpr std::size_t kAddedBlock = 64 * 1024;

}  // namespace

LineTable::LineTable(const std::vector<std::string>& lines)
{
    std::size_t bytes = 0;
    for (const std::string& l : lines)
        bytes += l.size();
    spans_.reserve(lines.size());
    // One block with room for all the bytes, so each push_back below lands in it; when every line
    // is empty no block is made, since empty lines take none.
    if (bytes > 0)
        blocks_.push_back(std::make_shared<TextBuffer>(bytes));
    for (const std::string& l : lines)
        push_back(l);
}

LineTable::LineTable(std::initializer_list<std::string_view> lines)
{
    spans_.reserve(lines.size());
    for (const std::string_view l : lines)
        push_back(l);
}

LineTable LineTable::adopt(TextBuffer text, const LineEnds& ends)
{
    LineTable t;
    t.adopt_more(std::move(text), ends);
    return t;
}

void LineTable::adopt_more(TextBuffer text, const LineEnds& ends)
{
    auto block = std::make_shared<TextBuffer>(std::move(text));
    const char* const base = block->data();
    const std::size_t first = spans_.size();
    // Room for lines added later, so that adding one does not copy them all.
    spans_.reserve(first + ends.size() + ends.size() / 64 + 64);
    // With 6400 ends the reserve above keeps 6400 + 100 + 64 = 6564 spans, so 164 added lines fit
    // before the list grows.
    spans_.resize(first + ends.size());
    std::size_t start = 0;
    Span* out = spans_.data() + first;
    // Offsets restart at 0 for each adopted text and are taken as rising and within it, unchecked;
    // e.g. ends {3, 3, 7} give lines of 3, 0 and 4 bytes.
    for (const std::size_t end : ends) {
        *out++ = Span{base + start, end - start};
        start = end;
    }
    // Added lines go after the adopted text, in the room the block has.
    blocks_.push_back(std::move(block));
}

LineTable LineTable::split(TextBuffer text)
{
    LineTable t;
    // The block gets its shared home before splitting, so the views handed out already point at
    // bytes that moving the pointer into blocks_ leaves in place.
    auto block = std::make_shared<TextBuffer>(std::move(text));
    detail::for_each_line(std::string_view(block->data(), block->size()), [&t](std::string_view line) {
        t.spans_.push_back(Span{line.data(), line.size()});
    });
    t.blocks_.push_back(std::move(block));
    return t;
}

std::string_view LineTable::line(std::ptrdiff_t i) const
{
    if (i < 0 || static_cast<std::size_t>(i) >= spans_.size())
        return {};
    return (*this)[static_cast<std::size_t>(i)];
}

char* LineTable::room(std::size_t n)
{
    if (!blocks_.empty()) {
        TextBuffer& b = *blocks_.back();
        // Only the last block is filled; room left in an earlier block when a line did not fit
        // stays unused.
        if (b.capacity() - b.size() >= n) {
            char* const at = b.data() + b.size();
            b.resize(b.size() + n);  // within its room: nothing moves
            return at;
        }
    }
    // A line longer than kAddedBlock gets a block of exactly its size, e.g. 100000 bytes, which
    // leaves no room for the next line.
    auto block = std::make_shared<TextBuffer>(std::max(n, kAddedBlock));
    block->resize(n);
    char* const at = block->data();
    blocks_.push_back(std::move(block));
    return at;
}

void LineTable::push_back(std::string_view line)
{
    if (line.empty()) {
        // Empty lines use no block bytes; a null pointer with size 0 still reads as "".
        spans_.push_back(Span{nullptr, 0});
        return;
    }
    // `line` may lie in one of the blocks; room() never moves their bytes.
    char* const at = room(line.size());
    std::memcpy(at, line.data(), line.size());
    spans_.push_back(Span{at, line.size()});
}

void LineTable::add(std::string_view text)
{
    if (text.empty()) {
        push_back({});
        return;
    }
    detail::for_each_line(text, [this](std::string_view line) { push_back(line); });
}

void LineTable::remove(std::ptrdiff_t i)
{
    if (i < 0 || static_cast<std::size_t>(i) >= spans_.size())
        return;
    // Only the span goes; its bytes stay, and copies of the table may still show them.
    spans_.erase(spans_.begin() + i);
}

void LineTable::clear()
{
    spans_.clear();
    blocks_.clear();
}

std::string LineTable::text() const
{
    std::size_t size = 0;
    // Exact size, so the loop below allocates once; an empty table gives "".
    for (const Span& s : spans_)
        size += s.size + 2;
    std::string out;
    out.reserve(size);
    for (const Span& s : spans_) {
        out.append(s.data, s.size);
        out += "\r\n";
    }
    return out;
}

std::vector<std::string> LineTable::to_vector() const
{
    std::vector<std::string> out;
    out.reserve(spans_.size());
    for (const Span& s : spans_)
        out.emplace_back(s.data, s.size);
    return out;
}

bool operator==(const LineTable& a, const LineTable& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

bool operator==(const LineTable& a, const std::vector<std::string>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](std::string_view x, const std::string& y) { return x == y; });
}

}  // namespace tarsel
