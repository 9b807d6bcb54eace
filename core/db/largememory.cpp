#include "core/db/largememory.h"

#include <cstdint>
#include <sys/mman.h>

namespace largememory {

namespace {

std::size_t Rounded(std::size_t bytes) { return (bytes + kHugePage - 1) / kHugePage * kHugePage; }

} // namespace

void *Map(std::size_t bytes)
{
    const std::size_t size = Rounded(bytes);
    // Mapped with room to spare, then trimmed to a 2 MB boundary: huge pages need the alignment.
    void *raw = mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = (start + kHugePage - 1) & ~std::uintptr_t(kHugePage - 1);
    if (aligned > start)
        munmap(raw, aligned - start);
    if (const std::size_t tail = start + kHugePage - aligned)
        munmap(reinterpret_cast<void *>(aligned + size), tail);
    void *block = reinterpret_cast<void *>(aligned);
    madvise(block, size, MADV_HUGEPAGE); // advice only: without huge pages the block still serves
    return block;
}

void Unmap(void *block, std::size_t bytes)
{
    if (block)
        munmap(block, Rounded(bytes));
}

} // namespace largememory
