// FNV-1a over the bits of a result's numbers, kept to 52 bits (a counter is a double):
// equal before and after a change that leaves the results alone.
#pragma once

#include <bit>
#include <cstdint>

namespace benchhash {

class ResultHash {
public:
    void MixBits(std::uint64_t v)
    {
        for (int i = 0; i < 8; ++i, v >>= 8)
            m_hash = (m_hash ^ (v & 0xff)) * 1099511628211ull;
    }
    void Mix(double v) { MixBits(std::bit_cast<std::uint64_t>(v)); }
    double Value() const { return static_cast<double>(m_hash & ((1ull << 52) - 1)); }

private:
    std::uint64_t m_hash = 1469598103934665603ull;
};

// Over every loop's members: a mark per loop, then each member's kind and end points.
template <class LoopList>
double LoopCurveHash(LoopList& loops)
{
    ResultHash hash;
    for (auto* l : loops) {
        hash.MixBits(~std::uint64_t{0});
        for (auto* m : l->GetCurveList()) {
            double ends[4];
            m->GetStartPoint(ends);
            m->GetEndPoint(ends + 2);
            hash.MixBits(static_cast<std::uint64_t>(m->GetType()));
            for (double v : ends)
                hash.Mix(v);
        }
    }
    return hash.Value();
}

// Over trim loops (a chain by next, each followed by its islands): a mark per loop, then
// every bound's (u, v) points.
template <class TrimLoop>
void MixTrimLoops(const TrimLoop* head, ResultHash& hash)
{
    for (const TrimLoop* l = head; l; l = l->next) {
        hash.MixBits(~std::uint64_t{0});
        for (const auto* b = l->boundHead; b; b = b->next)
            for (int k = 0; k <= b->nLast; ++k) {
                hash.Mix(b->pts[3 * k]);
                hash.Mix(b->pts[3 * k + 1]);
            }
        MixTrimLoops(l->islandHead, hash);
    }
}

}  // namespace benchhash
