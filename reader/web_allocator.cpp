// The web page's allocator: it hands out the memory past the program's
// data in order and takes nothing back. The reader allocates only before
// the title is on the canvas (the text, once) and when a run
// fails, a few times at most; a page turn allocates nothing (bench/web.mjs
// counts it, in a build of this allocator that counts its calls:
// ZELVA_COUNT_ALLOCATIONS). So a general allocator would only add its code
// to the page. The memory does not grow: what is asked beyond it is
// refused (null).

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>

extern "C" unsigned char __heap_base;  // the linker's: the first byte past the data and the stack

namespace {

std::size_t gTop = 0;  // the first free byte's address, 0 before the first block
#ifdef ZELVA_COUNT_ALLOCATIONS
unsigned gCalls = 0;  // every call, the runtime's own from JavaScript included
#endif

void* take(std::size_t size, std::size_t alignment) {
#ifdef ZELVA_COUNT_ALLOCATIONS
    ++gCalls;
#endif
    if (gTop == 0) gTop = reinterpret_cast<std::size_t>(&__heap_base);
    const std::size_t end = __builtin_wasm_memory_size(0) * 65536;
    const std::size_t start = (gTop + alignment - 1) / alignment * alignment;
    size = std::max<std::size_t>(size, 1);
    if (start > end || end - start < size) return nullptr;
    gTop = start + size;
    return reinterpret_cast<void*>(start);
}

}  // namespace

extern "C" {

void* malloc(std::size_t size) {
    return take(size, 16);
}

void free(void*) {}

void* calloc(std::size_t count, std::size_t size) {
    if (size != 0 && count > static_cast<std::size_t>(-1) / size) return nullptr;
    void* block = take(count * size, 16);
    if (block) std::memset(block, 0, count * size);
    return block;
}

void* realloc(void* old, std::size_t size) {
    const std::size_t top = gTop;
    void* block = take(size, 16);
    // The old block lies below the old top: no more than that is copied.
    if (old && block) std::memcpy(block, old, std::min(size, top - reinterpret_cast<std::size_t>(old)));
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

#ifdef ZELVA_COUNT_ALLOCATIONS
__attribute__((used, visibility("default"))) unsigned zelva_allocations() {
    return gCalls;
}
#endif

}  // extern "C"
