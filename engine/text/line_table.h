#pragma once
// The lines of a data file as the engine keeps them: the text of all lines
// in large shared blocks, each line a view into them. Reading a file makes
// one block and one entry per line, with no allocation per line; copying a
// table shares its blocks; changing it (adding or removing lines) changes
// only its own list of lines, never the bytes another table sees.
//
// Lines are Windows-1251 bytes numbered from 0. A table belongs to one
// thread at a time.
#include <compare>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/text/big_memory.h"

namespace tarsel {

class LineTable {
    struct Span {
        const char* data;
        std::size_t size;
    };
    using Spans = std::vector<Span, BigAllocator<Span>>;

public:
    using value_type = std::string_view;
    using size_type = std::size_t;

    class const_iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using iterator_concept = std::random_access_iterator_tag;
        using value_type = std::string_view;
        using difference_type = std::ptrdiff_t;
        using reference = std::string_view;
        using pointer = void;

        const_iterator() = default;
        std::string_view operator*() const { return {p_->data, p_->size}; }
        std::string_view operator[](difference_type n) const { return *(*this + n); }
        // clang-format off
        const_iterator& operator++() { ++p_; return *this; }
        const_iterator operator++(int) { auto t = *this; ++p_; return t; }
        const_iterator& operator--() { --p_; return *this; }
        const_iterator operator--(int) { auto t = *this; --p_; return t; }
        const_iterator& operator+=(difference_type n) { p_ += n; return *this; }
        const_iterator& operator-=(difference_type n) { p_ -= n; return *this; }
        // clang-format on
        friend const_iterator operator+(const_iterator i, difference_type n) { return i += n; }
        friend const_iterator operator+(difference_type n, const_iterator i) { return i += n; }
        friend const_iterator operator-(const_iterator i, difference_type n) { return i -= n; }
        friend difference_type operator-(const_iterator a, const_iterator b) { return a.p_ - b.p_; }
        friend bool operator==(const_iterator a, const_iterator b) { return a.p_ == b.p_; }
        friend auto operator<=>(const_iterator a, const_iterator b) { return a.p_ <=> b.p_; }

    private:
        friend class LineTable;
        explicit const_iterator(const Span* p) : p_(p) {}
        const Span* p_ = nullptr;
    };
    using iterator = const_iterator;

    LineTable() = default;
    // A copy of the lines (each taken as one line, line breaks and all).
    LineTable(const std::vector<std::string>& lines);  // NOLINT: implicit on purpose
    LineTable(std::initializer_list<std::string_view> lines);

    // The lines of a decoded text: line i runs from the end of line i - 1
    // (from offset 0 for the first) to ends[i]. The table takes the text.
    static LineTable adopt(TextBuffer text, const LineEnds& ends);
    // adopt() for more lines: adds the lines of `text` after this table's.
    void adopt_more(TextBuffer text, const LineEnds& ends);
    // The lines of plain text, split at CR LF, lone CR or lone LF; the empty
    // text after a final line break is no line. The table takes the text.
    static LineTable split(TextBuffer text);

    std::size_t size() const { return spans_.size(); }
    std::size_t count() const { return spans_.size(); }
    bool empty() const { return spans_.empty(); }
    // Line i; i must be below size().
    std::string_view operator[](std::size_t i) const { return {spans_[i].data, spans_[i].size}; }
    // Line i, or "" when i is outside the table (negative included).
    std::string_view line(std::ptrdiff_t i) const;
    std::string_view front() const { return (*this)[0]; }
    std::string_view back() const { return (*this)[size() - 1]; }
    const_iterator begin() const { return const_iterator(spans_.data()); }
    const_iterator end() const { return const_iterator(spans_.data() + spans_.size()); }

    // Adds `line` as one line, whatever it holds.
    void push_back(std::string_view line);
    // Adds one line per piece of `text` split at CR LF, lone CR or lone LF.
    // A final line break adds no empty line after it; "" adds one empty line.
    void add(std::string_view text);
    // Deletes line i; an index outside the table changes nothing.
    void remove(std::ptrdiff_t i);
    void clear();
    void reserve(std::size_t lines) { spans_.reserve(lines); }

    // Every line followed by CR LF.
    std::string text() const;
    std::vector<std::string> to_vector() const;

    friend bool operator==(const LineTable& a, const LineTable& b);
    friend bool operator==(const LineTable& a, const std::vector<std::string>& b);

private:
    // Where the next `n` bytes of added text go; they stay where they are.
    char* room(std::size_t n);

    Spans spans_;
    // The blocks that the lines' bytes lie in. Shared between copies; a
    // block only ever grows at its end, within the room it was made with,
    // so bytes that a line refers to never change or move.
    std::vector<std::shared_ptr<TextBuffer>> blocks_;
};

}  // namespace tarsel
