// Pocketing one region again gives the same path: every strategy called two and three
// times on the same region emits the same entities (kind and end points bit for bit),
// and leaves the region (its loops, sections, marks, numbers, boxes and cached arc ends)
// as it found it.
#include "FollowFixtures.h"
#include "PocketPatterns.h"

#include "testing/GlyphLoops.h"
#include "toolpath/contours/CornerType.h"
#include "toolpath/contours/CutPath.h"
#include "toolpath/contours/LoopApi.h"
#include "toolpath/contours/PathConst.h"
#include "toolpath/contours/SmartCurveLib.h"
#include "toolpath/contours/SmartLPoint.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace {

// Named values read bit for bit, so that two records compare exactly and a difference
// names the field.
struct Record {
    std::vector<std::string> names;
    std::vector<std::uint64_t> bits;

    void Add(const std::string& name, double v)
    {
        names.push_back(name);
        bits.push_back(std::bit_cast<std::uint64_t>(v));
    }
    void Add(const std::string& name, const double* v, int n)
    {
        for (int i = 0; i < n; ++i)
            Add(name + "[" + std::to_string(i) + "]", v[i]);
    }
    static std::string Text(std::uint64_t bits)
    {
        char text[32];
        std::snprintf(text, sizeof text, "%.17g", std::bit_cast<double>(bits));
        return text;
    }
    // The first difference from other, or "" when equal.
    std::string Diff(const Record& other) const
    {
        if (names != other.names)
            return "different shape (" + std::to_string(names.size()) + " vs " + std::to_string(other.names.size()) + " values)";
        for (std::size_t i = 0; i < bits.size(); ++i)
            if (bits[i] != other.bits[i])
                return names[i] + ": " + Text(bits[i]) + " became " + Text(other.bits[i]);
        return "";
    }
};

void RecordLoop(CSmartLoop* L, const std::string& at, bool numbers, Record& r)
{
    r.Add(at + ".depth", L->depth);
    r.Add(at + ".box", &L->box[0][0], 6);
    r.Add(at + ".area", L->area);
    r.Add(at + ".tag", L->tag);
    r.Add(at + ".level", L->level);
    r.Add(at + ".connectA", L->connectA, 2);
    r.Add(at + ".connectB", L->connectB, 2);
    r.Add(at + ".flags", L->flags);
    r.Add(at + ".links", double((L->next != nullptr) | (L->prev != nullptr) << 1 | (L->queue != nullptr) << 2 |
                                (L->children != nullptr) << 3));
    if (CSmartCurve* c = L->contour) {
        r.Add(at + ".count", c->count);
        r.Add(at + ".cdepth", c->depth);
        r.Add(at + ".state", c->state);
        r.Add(at + ".cbox", c->box, 4);
        int k = 0;
        for (CSmartSect* s = c->head; s; s = s->next, ++k) {
            const std::string sat = at + ".sect" + std::to_string(k);
            r.Add(sat + ".type", s->type);
            r.Add(sat + ".index", s->index);
            if (numbers)
                r.Add(sat + ".number", s->number);
            r.Add(sat + ".mark", s->mark);
            r.Add(sat + ".box", s->box, 4);
            r.Add(sat + ".points", s->points ? 1 + double(s->points->count) : 0);
            r.Add(sat + ".source", s->source != nullptr);
            if (s->IsSectLine()) {
                auto* l = static_cast<CSmartLine*>(s);
                r.Add(sat + ".start", l->start, 2);
                r.Add(sat + ".end", l->end, 2);
            } else if (s->IsSectArc()) {
                auto* a = static_cast<CSmartArc*>(s);
                r.Add(sat + ".centre", a->centre, 2);
                r.Add(sat + ".radius", a->radius);
                r.Add(sat + ".angles", &a->startAngle, 1);
                r.Add(sat + ".endAngle", a->endAngle);
            }
            for (double t : {0.0, 1.0}) {
                double p[2];
                s->GetPoint(t, p);
                r.Add(sat + ".at" + std::to_string(int(t)), p, 2);
            }
        }
    }
    int i = 0;
    for (CSmartLoop* q = L->islands; q; q = q->next)
        RecordLoop(q, at + ".island" + std::to_string(i++), numbers, r);
}

// The region's loops and sections; the section numbers only when numbers is set.
Record RecordRegion(CSmartLoop& L, bool numbers)
{
    Record r;
    RecordLoop(&L, "region", numbers, r);
    return r;
}

// The path's entities: kind, type and both end points bit for bit.
Record RecordPath(CPathCombine& out)
{
    Record r;
    int k = 0;
    for (CPathEntity* e = out.head; e; e = e->next, ++k) {
        const std::string at = "entity" + std::to_string(k);
        double ends[6];
        e->GetEndPoint(0, ends);
        e->GetEndPoint(1, ends + 3);
        r.Add(at + ".type", e->type);
        r.Add(at + ".ends", ends, 6);
    }
    return r;
}

enum class Strategy { OneWay, Zigzag, ZigzagLaps, Spiral, Radial, Follow };

struct Settings {
    const char* name;
    Strategy strategy;
    double step;
    double angle;      // linear scan direction, degrees
    double allowance;  // linear
    int followType;    // contour-parallel hierarchy
};

// The strategy's path of one region; step is the stepover (degrees for radial rays).
std::unique_ptr<CPathCombine> Pocket(CSmartLoop& L, const Settings& s)
{
    auto out = std::make_unique<CPathCombine>(1);
    const double centre[2] = {(L.box[0][0] + L.box[1][0]) / 2, (L.box[0][1] + L.box[1][1]) / 2};
    switch (s.strategy) {
    case Strategy::OneWay:
    case Strategy::Zigzag:
    case Strategy::ZigzagLaps: {
        DVN_CutLinearDef def;
        def.flags = s.strategy == Strategy::OneWay ? cutdef::kBoundary
                    : s.strategy == Strategy::Zigzag
                        ? cutdef::kZigzag
                        : cutdef::kZigzag | cutdef::kBoundary | cutdef::kLap;
        def.step = s.step;
        def.angle = s.angle;
        def.allowance = s.allowance;
        def.maxLink = 3 * s.step;
        DVN_CornerType corner;
        corner.type = 4;
        DVN_OrderType order;
        L.CreateLinearPath(*out, def, corner, order);
        break;
    }
    case Strategy::Spiral: {
        const double lower[2] = {centre[0] - s.step / 2, centre[1]};
        const double r = std::hypot(L.box[1][0] - L.box[0][0], L.box[1][1] - L.box[0][1]) / 2 + s.step;
        CSmartArc arcs[2] = {CSmartArc(centre, r, 0, std::numbers::pi),
                             CSmartArc(lower, r - s.step / 2, std::numbers::pi, 2 * std::numbers::pi)};
        CSmartCurveLib pool;
        CSmartLPoint* points = GenerateSpiralPoint(&L, arcs, s.step, pool);
        DVN_CutSpiralDef def;
        def.distance = s.step;
        DVN_OrderType order;
        ExtractSpiralPath(*out, def, order, points, pool);
        break;
    }
    case Strategy::Radial:
        // Rays a step apart where they leave the region's box.
        return pockettest::CutChain(&L, pockettest::Pattern::Radial, s.step);
    case Strategy::Follow: {
        DVN_CutFollowDef def;
        def.type = s.followType;
        def.step = s.step;
        DVN_CornerType corner;
        corner.type = 4;
        DVN_OrderType order;
        L.CreateFollowPath(*out, def, corner, order);
        break;
    }
    }
    return out;
}

const Settings kSettings[] = {
    {"one way with boundary", Strategy::OneWay, 0.2, 0, 0.1, 0},
    {"zigzag", Strategy::Zigzag, 0.2, 0, 0.1, 0},
    {"zigzag at 30 degrees", Strategy::Zigzag, 0.2, 30, 0.1, 0},
    {"zigzag without allowance", Strategy::Zigzag, 0.2, 0, 0, 0},
    {"zigzag with laps and boundary", Strategy::ZigzagLaps, 0.2, 0, 0.1, 0},
    {"zigzag with laps at 30 degrees", Strategy::ZigzagLaps, 0.2, 30, 0.1, 0},
    {"spiral", Strategy::Spiral, 0.3, 0, 0, 0},
    {"radial", Strategy::Radial, 0.3, 0, 0, 0},
    {"contour-parallel", Strategy::Follow, 0.3, 0, 0, 0},
    {"contour-parallel region offsets", Strategy::Follow, 0.3, 0, 0, 1},
    {"contour-parallel grown islands", Strategy::Follow, 0.3, 0, 0, 2},
};

// Each strategy three times on each region of the glyph page: the second and third paths
// equal the first, and the region is as it was before the first. A linear scan that turns
// the region there and back (even by zero degrees, which works out its arc angles again)
// leaves it a few units in the last place off, and the next call cuts another path: the
// plain zigzag on the page's regions 43 and 70, any turned scan already on the 4-section
// stroke of region 0. Radial rays and spiral passes left empty point lists on the sections.
TEST(RepeatPocket, SameRegionGivesSamePathAndIsLeftAsFound)
{
    glyphs::GlyphReader font;
    ASSERT_TRUE(font.Ok());
    GeLoopList loops;
    glyphs::GlyphPageLoops(font, loops);
    std::vector<std::unique_ptr<CSmartLoop>> regions = followtest::RegionLoops(loops);
    ASSERT_GT(regions.size(), 80u);
    for (const Settings& s : kSettings) {
        for (std::size_t i = 0; i < regions.size(); ++i) {
            const std::string label = std::string(s.name) + " region " + std::to_string(i);
            CSmartLoop& L = *regions[i];
            const Record region = RecordRegion(L, false);
            const Record first = RecordPath(*Pocket(L, s));
            EXPECT_EQ(region.Diff(RecordRegion(L, false)), "") << label << " after one call";
            // The linear strategy numbers the boundary loops (2, 3, ..., -77 when lapped)
            // and leaves the numbers set: they are the same after every call.
            const Record numbered = RecordRegion(L, true);
            for (int again = 2; again <= 3; ++again) {
                EXPECT_EQ(first.Diff(RecordPath(*Pocket(L, s))), "") << label << " call " << again;
                EXPECT_EQ(numbered.Diff(RecordRegion(L, true)), "") << label << " after call " << again;
            }
        }
    }
}

}  // namespace
