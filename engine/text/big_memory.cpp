/*
 * Backs large buffers with anonymous mappings aligned to 2 MB and small ones with the ordinary
 * heap, choosing by the byte count, which the caller must pass back unchanged to big_free().
 * TextBuffer owns one such block. It stores the requested size in allocated_, so that the same
 * rule picks the matching free, and the usable size in capacity_, which for mapped blocks is
 * rounded up to whole 2 MB pages. Growing copies the bytes into a fresh block and then frees the
 * old one.
 */
#include "engine/text/big_memory.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

namespace tarsel {

namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;
// Blocks from this size on are mapped on their own.
constexpr std::size_t kMapFrom = std::size_t{1} << 20;

std::size_t round_up(std::size_t n, std::size_t to)
{
    // Integer rounding: round_up(3 MB, 2 MB) is (3+2-1)/2 = 2 pages, which is 4 MB.
    return (n + to - 1) / to * to;
}

}  // namespace

std::size_t big_usable_size(std::size_t bytes)
{
    return bytes < kMapFrom ? bytes : round_up(bytes, kHugePage);
}

void* big_allocate(std::size_t bytes)
{
    if (bytes < kMapFrom)
        return ::operator new(bytes == 0 ? 1 : bytes);
    // This keeps size plus the spare huge page from wrapping around when round_up and span are
    // computed.
    if (bytes > SIZE_MAX - 2 * kHugePage)
        throw std::bad_alloc();
    const std::size_t size = round_up(bytes, kHugePage);
    // Mapped with a huge page to spare, then trimmed to a 2 MB boundary.
    const std::size_t span = size + kHugePage;
    void* const raw = ::mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        throw std::bad_alloc();
    const auto at = reinterpret_cast<std::uintptr_t>(raw);
    // If raw lies 4 KB past a 2 MB boundary, head is 2 MB minus 4 KB and tail is 4 KB, so exactly
    // size bytes stay mapped from aligned.
    const std::size_t head = round_up(at, kHugePage) - at;
    char* const aligned = static_cast<char*>(raw) + head;
    if (head > 0)
        ::munmap(raw, head);
    const std::size_t tail = span - head - size;
    if (tail > 0)
        ::munmap(aligned + size, tail);
    void* const p = aligned;
    // Only advice: without huge pages the block works all the same.
    ::madvise(p, size, MADV_HUGEPAGE);
    return p;
}

void big_free(void* p, std::size_t bytes) noexcept
{
    if (!p)
        return;
    if (bytes < kMapFrom) {
        ::operator delete(p);
        return;
    }
    ::munmap(p, round_up(bytes, kHugePage));
}

TextBuffer::TextBuffer(TextBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)), allocated_(std::exchange(other.allocated_, 0))
{
}

TextBuffer& TextBuffer::operator=(TextBuffer&& other) noexcept
{
    if (this != &other) {
        big_free(data_, allocated_);
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
        allocated_ = std::exchange(other.allocated_, 0);
    }
    return *this;
}

TextBuffer::~TextBuffer()
{
    big_free(data_, allocated_);
}

void TextBuffer::reserve(std::size_t n)
{
    if (n <= capacity_)
        return;
    char* const fresh = static_cast<char*>(big_allocate(n));
    if (size_ > 0)
        std::memcpy(fresh, data_, size_);
    big_free(data_, allocated_);
    data_ = fresh;
    allocated_ = n;
    // Reserving 1.5 MB maps 2 MB and sets capacity to 2 MB, so later appends up to that size do
    // not move the bytes.
    capacity_ = big_usable_size(n);
}

void TextBuffer::grow(std::size_t at_least)
{
    // The buffer grows by at least half: from a 2 MB capacity, resizing to 2.1 MB reserves 3 MB.
    reserve(std::max(at_least, capacity_ + capacity_ / 2));
}

void TextBuffer::append(std::string_view bytes)
{
    if (bytes.empty())
        return;
    const std::size_t at = size_;
    // When the source lies inside this buffer and growth is about to move the block, its offset is
    // recorded so the bytes can be copied from their new place after resize().
    if (size_ + bytes.size() > capacity_ && bytes.data() >= data_ && bytes.data() < data_ + size_) {
        // Bytes of this buffer itself, which are about to move.
        const std::size_t from = static_cast<std::size_t>(bytes.data() - data_);
        resize(size_ + bytes.size());
        std::memmove(data_ + at, data_ + from, bytes.size());
        return;
    }
    resize(size_ + bytes.size());
    std::memcpy(data_ + at, bytes.data(), bytes.size());
}

}  // namespace tarsel
