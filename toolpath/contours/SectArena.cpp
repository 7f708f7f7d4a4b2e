#include "toolpath/contours/SectArena.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <vector>

namespace smart {

namespace {

// Each block starts with a word naming its pool (null for a heap block); the section
// follows it, so a block keeps the alignment of a double.
constexpr std::size_t kHeader = alignof(std::max_align_t) > 8 ? 8 : alignof(std::max_align_t);
static_assert(kHeader == 8, "a section header is one pointer");
// Sizes are served in classes of 16 bytes up to this; larger ones come from the heap.
constexpr std::size_t kClass = 16;
constexpr std::size_t kLargest = 512;
constexpr std::size_t kClasses = kLargest / kClass + 1;
// Chunks grow from this to kChunkMax, doubling.
constexpr std::size_t kChunkMin = std::size_t(1) << 16;
constexpr std::size_t kChunkMax = std::size_t(1) << 24;

}  // namespace

struct SectArena::Pool {
    std::vector<char*> chunks;
    char* cursor = nullptr;
    char* limit = nullptr;
    std::size_t nextChunk = kChunkMin;
    void* freed[kClasses] = {};  // per size class, a chain through the blocks' first word
    std::size_t live = 0;
    bool orphaned = false;  // the arena ended while sections were live

    ~Pool()
    {
        for (char* c : chunks)
            ::operator delete(c);
    }

    void* Take(std::size_t block)
    {
        const std::size_t k = block / kClass;
        void* p = freed[k];
        if (p) {
            freed[k] = *static_cast<void**>(p);
        } else {
            if (std::size_t(limit - cursor) < block) {
                chunks.push_back(static_cast<char*>(::operator new(nextChunk)));
                cursor = chunks.back();
                limit = cursor + nextChunk;
                nextChunk = std::min(nextChunk * 2, kChunkMax);
            }
            p = cursor;
            cursor += block;
        }
        ++live;
        return p;
    }

    // Block size of a section of n bytes with its header.
    static std::size_t Block(std::size_t n) { return (n + kHeader + kClass - 1) / kClass * kClass; }
};

namespace {
thread_local SectArena::Pool* tActive = nullptr;
}  // namespace

SectArena::SectArena() : m_pool(new Pool), m_outer(tActive) { tActive = m_pool; }

SectArena::~SectArena()
{
    tActive = m_outer;
    if (m_pool->live == 0)
        delete m_pool;
    else
        m_pool->orphaned = true;
}

void* SectArena::Allocate(std::size_t n)
{
    Pool* pool = tActive;
    const std::size_t block = Pool::Block(n);
    void* p;
    if (pool && block <= kLargest) {
        p = pool->Take(block);
    } else {
        pool = nullptr;
        p = ::operator new(n + kHeader);
    }
    *static_cast<Pool**>(p) = pool;
    return static_cast<char*>(p) + kHeader;
}

void SectArena::Release(void* p, std::size_t n) noexcept
{
    if (!p)
        return;
    void* base = static_cast<char*>(p) - kHeader;
    Pool* pool = *static_cast<Pool**>(base);
    if (!pool) {
        ::operator delete(base);
        return;
    }
    // A block goes back on the list of its size class, for the next section of that size.
    const std::size_t k = Pool::Block(n) / kClass;
    *static_cast<void**>(base) = pool->freed[k];
    pool->freed[k] = base;
    if (--pool->live == 0 && pool->orphaned)
        delete pool;
}

std::size_t SectArena::LiveInActive() { return tActive ? tActive->live : 0; }

}  // namespace smart
