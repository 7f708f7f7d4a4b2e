#include "framework/numerak/QvMem.h"

#include <cstddef>
#include <cstdlib>

namespace {
thread_local int tFailAfter = -1;
thread_local long tCount = 0;
thread_local long tLive = 0;

// A scratch block starts with its capacity, padded to keep the block aligned
// as malloc aligns.
constexpr std::size_t kScratchHead = alignof(std::max_align_t);
// Blocks below this size are left to malloc, which keeps small ones itself.
constexpr std::size_t kScratchKeptMin = 16384;
constexpr std::size_t kScratchKeptBytes = std::size_t{4} << 20;
constexpr int kScratchKeptBlocks = 8;

std::size_t& CapacityOf(void* p)
{
    return *reinterpret_cast<std::size_t*>(static_cast<char*>(p) - kScratchHead);
}

// The blocks the thread keeps (their user pointers), freed when it ends;
// blocks given back after that (by destructors that run later) are freed.
struct ScratchKept {
    void* blocks[kScratchKeptBlocks] = {};
    int n = 0;
    std::size_t bytes = 0;
    bool ended = false;
    ~ScratchKept()
    {
        for (int i = 0; i < n; ++i)
            std::free(static_cast<char*>(blocks[i]) - kScratchHead);
        n = 0;
        ended = true;
    }
    // The smallest kept block of at least `bytes`; null without one.
    void* Take(std::size_t want)
    {
        int best = -1;
        for (int i = 0; i < n; ++i)
            if (CapacityOf(blocks[i]) >= want && (best < 0 || CapacityOf(blocks[i]) < CapacityOf(blocks[best])))
                best = i;
        if (best < 0)
            return nullptr;
        void* p = blocks[best];
        blocks[best] = blocks[--n];
        bytes -= CapacityOf(p);
        return p;
    }
    // Keeps p unless it is small or no room is left (the smallest kept
    // block makes room for a larger one); false when p is not kept.
    bool Keep(void* p)
    {
        const std::size_t cap = CapacityOf(p);
        if (ended || cap < kScratchKeptMin || cap > kScratchKeptBytes)
            return false;
        while (n > 0 && (n == kScratchKeptBlocks || bytes + cap > kScratchKeptBytes)) {
            int smallest = 0;
            for (int i = 1; i < n; ++i)
                if (CapacityOf(blocks[i]) < CapacityOf(blocks[smallest]))
                    smallest = i;
            if (CapacityOf(blocks[smallest]) >= cap)
                return false;
            bytes -= CapacityOf(blocks[smallest]);
            std::free(static_cast<char*>(blocks[smallest]) - kScratchHead);
            blocks[smallest] = blocks[--n];
        }
        blocks[n++] = p;
        bytes += cap;
        return true;
    }
};
thread_local ScratchKept tScratch;
} // namespace

void* QV_MemAlloc(std::size_t bytes)
{
    if (bytes == 0)
        return nullptr;
    if (tFailAfter >= 0 && tFailAfter-- == 0)
        return nullptr;
    void* p = std::malloc(bytes);
    if (p) {
        ++tCount;
        ++tLive;
    }
    return p;
}

void QV_MemFree(void* p)
{
    if (p)
        --tLive;
    std::free(p);
}

void QV_MemFailAfter(int n) { tFailAfter = n < 0 ? -1 : n; }

long QV_MemAllocCount() { return tCount; }

void QV_MemResetCount() { tCount = 0; }

long QV_MemLiveCount() { return tLive; }

void* QV_ScratchAlloc(std::size_t bytes)
{
    if (bytes == 0 || bytes > static_cast<std::size_t>(-1) - kScratchHead)
        return nullptr;
    if (tFailAfter >= 0 && tFailAfter-- == 0)
        return nullptr;
    void* p = tScratch.Take(bytes);
    if (!p) {
        char* block = static_cast<char*>(std::malloc(kScratchHead + bytes));
        if (!block)
            return nullptr;
        p = block + kScratchHead;
        CapacityOf(p) = bytes;
    }
    ++tCount;
    ++tLive;
    return p;
}

void QV_ScratchFree(void* p)
{
    if (!p)
        return;
    --tLive;
    if (!tScratch.Keep(p))
        std::free(static_cast<char*>(p) - kScratchHead);
}
