#pragma once
// Memory for the large blocks that hold a big result's rows. Such a block is mapped on its own,
// aligned to 2 MB and marked for huge pages, so that the kernel backs it with a few large pages
// instead of faulting it in 4 KB at a time: on the virtual machines we run on, the first write to
// each small page costs more than fetching the rows that fill it.
#include <cstddef>
#include <new>

namespace largememory {

constexpr std::size_t kHugePage = std::size_t(2) << 20;

// A block of at least bytes (whole huge pages); throws std::bad_alloc.
void *Map(std::size_t bytes);
// Releases a block that Map gave for the same bytes.
void Unmap(void *block, std::size_t bytes);

// For vectors that can grow large (the row list of a dataset): blocks of a huge page and more
// come from Map, smaller ones from the heap.
template <class T>
struct Allocator {
    using value_type = T;
    Allocator() = default;
    template <class U>
    Allocator(const Allocator<U> &) noexcept
    {
    }
    T *allocate(std::size_t n)
    {
        const std::size_t bytes = n * sizeof(T);
        return static_cast<T *>(bytes >= kHugePage ? Map(bytes) : ::operator new(bytes));
    }
    void deallocate(T *p, std::size_t n) noexcept
    {
        const std::size_t bytes = n * sizeof(T);
        if (bytes >= kHugePage)
            Unmap(p, bytes);
        else
            ::operator delete(p, bytes);
    }
    friend bool operator==(const Allocator &, const Allocator &) { return true; }
};

} // namespace largememory
