// Results that must not depend on what ran before in the process: a pocket whose tool
// paths and an offset of a loop list, each run before and after the other (and again),
// give the same output bit for bit. The calls share the thread's scratch buffers and the
// process's settings; whatever one leaves behind must not reach the other's answer.
#include "FollowFixtures.h"
#include "GeLoopFixtures.h"
#include "PocketPatterns.h"

#include "testing/PocketCheck.h"
#include "testing/PocketRegions.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// FNV-1a over the bits of the doubles given.
class BitHash {
public:
    void Add(double v)
    {
        std::uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        for (int k = 0; k < 8; ++k) {
            m_h ^= (bits >> (8 * k)) & 0xff;
            m_h *= 0x100000001b3ull;
        }
    }
    void Add(const clipperpaths::Polygon& p)
    {
        Add(static_cast<double>(p.size()));
        for (const auto& q : p) {
            Add(q[0]);
            Add(q[1]);
        }
    }
    std::uint64_t Value() const { return m_h; }

private:
    std::uint64_t m_h = 0xcbf29ce484222325ull;
};

// A generated pocket (kind, seed 1213, row) as the pocket property test makes it: its
// tool-centre region and every pattern's path over it, hashed.
std::uint64_t PocketRow(pocketregions::Kind kind, int row)
{
    const bool small = kind == pocketregions::Kind::Glyph;
    const double R = small ? (row % 2 ? 0.5 : 1.0) : (row % 2 ? 3.0 : 1.0), step = (0.2 + 0.1 * (row % 9)) * 2 * R;
    pocketregions::Region region;
    if (!pocketregions::Make(kind, 1213, row, R, step, region))
        return 0;
    std::unique_ptr<CSmartLoop> pocket(followtest::RegionLoop(region.outer, region.holes));
    CSmartLoop* centres = pockettest::ToolCentres(*pocket, R);
    BitHash h;
    for (CSmartLoop* L = centres; L; L = L->next) {
        for (const auto& p : pocketcheck::LoopPolygons(*L))
            h.Add(p);
    }
    for (pockettest::Pattern p : pockettest::kEveryPattern) {
        const auto out = pockettest::CutChain(centres, p, step);
        for (const auto& poly : pocketcheck::PathPolylines(*out))
            h.Add(poly);
    }
    pockettest::DeleteChain(centres);
    return h.Value();
}

// The plate with 100 holes offset inward and outward by 5 with round corners through the
// loop list function, hashed.
std::uint64_t PlateOffsets()
{
    BitHash h;
    for (int mode : {0, 2}) {
        apitest::Loops in, out;
        for (const auto& p : apitest::PlateWith100Holes())
            in.AddTail(apitest::PolylineLoop(p));
        acGeLoopListOffset(&in, 5.0, 4, mode, &out);
        for (POSITION pos = out.GetHeadPosition(); pos;)
            h.Add(apitest::Flatten(out.GetNext(pos)));
    }
    return h.Value();
}

struct Job {
    std::string label;
    std::function<std::uint64_t()> run;
};

// Every job run in turn, then again in the reverse order, then in the first order once
// more: each gives the hash of its first run every time.
TEST(RunOrder, SameOutputWhateverRanBefore)
{
    const std::vector<Job> jobs = {
        {"pocket on the step grid, row 3", [] { return PocketRow(pocketregions::Kind::OnGrid, 3); }},
        {"plate with 100 holes offset by 5", PlateOffsets},
        {"glyph pocket, row 31", [] { return PocketRow(pocketregions::Kind::Glyph, 31); }},
    };
    std::vector<std::uint64_t> first;
    for (const Job& j : jobs)
        first.push_back(j.run());
    for (std::size_t k = 0; k < jobs.size(); ++k)
        EXPECT_NE(first[k], 0u) << jobs[k].label << ": no region";
    for (int pass = 0; pass < 2; ++pass)
        for (std::size_t i = 0; i < jobs.size(); ++i) {
            const std::size_t k = pass == 0 ? jobs.size() - 1 - i : i;
            EXPECT_EQ(jobs[k].run(), first[k]) << jobs[k].label << ", pass " << pass + 1 << " after the others";
        }
}

}  // namespace
