// The allocator of the counting build (bench only, never the page): a bump
// allocator that counts every call, the runtime's own calls from
// JavaScript included, so the benchmark can tell what a reading allocates
// after the title. Nothing is ever freed: a reading needs a few kilobytes.

#include <emscripten.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>

namespace {
alignas(16) unsigned char gHeap[1 << 20];
std::size_t gUsed = 0;
unsigned gCalls = 0;

void* take(std::size_t size, std::size_t alignment) {
    ++gCalls;
    std::size_t start = (gUsed + alignment - 1) / alignment * alignment;
    if (size > sizeof gHeap || start > sizeof gHeap - size) return nullptr;
    gUsed = start + std::max<std::size_t>(size, 1);
    return gHeap + start;
}
}  // namespace

extern "C" {
void* malloc(std::size_t size) {
    return take(size, 16);
}
void free(void*) {}
void* calloc(std::size_t count, std::size_t size) {
    if (size != 0 && count > sizeof gHeap / size) return nullptr;
    void* block = take(count * size, 16);
    if (block) std::memset(block, 0, count * size);
    return block;
}
void* realloc(void* old, std::size_t size) {
    void* block = take(size, 16);
    if (old && block) {
        const auto* from = static_cast<unsigned char*>(old);
        std::memcpy(block, old, std::min<std::size_t>(size, static_cast<std::size_t>(gHeap + gUsed - from)));
    }
    return block;
}
void* aligned_alloc(std::size_t alignment, std::size_t size) {
    return take(size, std::max<std::size_t>(alignment, 16));
}
void* memalign(std::size_t alignment, std::size_t size) {
    return aligned_alloc(alignment, size);
}
int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
    void* block = aligned_alloc(alignment, size);
    if (!block) return ENOMEM;
    *out = block;
    return 0;
}
EMSCRIPTEN_KEEPALIVE unsigned zelva_allocations() {
    return gCalls;
}
}
