#pragma once
// Memory for the large buffers of the engine: the decoded text of a data
// file, its line table and the buffers that files are read and written
// through.
//
// On a virtual machine the first touch of a fresh 4 KB page can cost more
// than copying the page's bytes many times over. A block of a megabyte or
// more is therefore mapped on its own, aligned to 2 MB and offered to the
// kernel for transparent huge pages, so that one fault brings in 2 MB
// instead of 4 KB. Smaller blocks come from the ordinary heap.
#include <cstddef>
#include <new>
#include <string_view>
#include <vector>

namespace tarsel {

// At least `bytes` bytes, suitably aligned for any object; never nullptr.
// Throws std::bad_alloc.
void* big_allocate(std::size_t bytes);
// Frees what big_allocate(bytes) gave, with the same `bytes`.
void big_free(void* p, std::size_t bytes) noexcept;
// The size that big_allocate() really sets aside for `bytes` (a large block
// is a whole number of 2 MB pages); at least `bytes`.
std::size_t big_usable_size(std::size_t bytes);

// A standard allocator over big_allocate().
template <class T> struct BigAllocator {
    using value_type = T;
    BigAllocator() = default;
    template <class U> BigAllocator(const BigAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) { return static_cast<T*>(big_allocate(n * sizeof(T))); }
    void deallocate(T* p, std::size_t n) noexcept { big_free(p, n * sizeof(T)); }
    template <class U> friend bool operator==(const BigAllocator&, const BigAllocator<U>&) noexcept
    {
        return true;
    }
};

// Where each line of a text ends (offsets into the text).
using LineEnds = std::vector<std::size_t, BigAllocator<std::size_t>>;

// A growable run of bytes on big_allocate(). Unlike std::string it never
// initialises the bytes that resize() adds, and its bytes move only when
// the capacity grows.
class TextBuffer {
public:
    TextBuffer() = default;
    explicit TextBuffer(std::size_t capacity) { reserve(capacity); }
    TextBuffer(TextBuffer&& other) noexcept;
    TextBuffer& operator=(TextBuffer&& other) noexcept;
    TextBuffer(const TextBuffer&) = delete;
    TextBuffer& operator=(const TextBuffer&) = delete;
    ~TextBuffer();

    char* data() { return data_; }
    const char* data() const { return data_; }
    std::size_t size() const { return size_; }
    std::size_t capacity() const { return capacity_; }
    bool empty() const { return size_ == 0; }
    std::string_view view() const { return {data_, size_}; }

    // Makes room for `n` bytes in all; the bytes move when it grows.
    void reserve(std::size_t n);
    // Sets the size; added bytes are left as they are (uninitialised).
    void resize(std::size_t n)
    {
        if (n > capacity_)
            grow(n);
        size_ = n;
    }
    void append(std::string_view bytes);
    void clear() { size_ = 0; }

private:
    void grow(std::size_t at_least);

    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
    std::size_t allocated_ = 0;  // what was asked of big_allocate()
};

}  // namespace tarsel
