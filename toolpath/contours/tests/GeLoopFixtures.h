// Loops and regions of the geometry library for the loop API tests and the real-input
// comparisons: built from polygons, circles and arcs, flattened back to polygons, and
// described member by member so that a test can see that a call left them unchanged.
#pragma once

#include "testing/ClipperPaths.h"
#include "testing/GeLoopPaths.h"

#include "geometry/shapes2d/GeArc.h"
#include "geometry/shapes2d/GeCircle.h"
#include "geometry/shapes2d/GeLine.h"
#include "geometry/shapes2d/GeLoop.h"
#include "geometry/shapes2d/GePolyline.h"
#include "geometry/shapes2d/GeRegion.h"
#include "toolpath/contours/LoopApi.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace apitest {

using geloops::Flatten;
using geloops::ListPaths;
using geloops::RegionPaths;

using clipperpaths::Polygon;
using clipperpaths::Pt;

// A loop of one closed polyline member through the polygon.
inline CGeLoop* PolylineLoop(const Polygon& poly)
{
    std::vector<double> xy;
    for (const Pt& p : poly) {
        xy.push_back(p[0]);
        xy.push_back(p[1]);
    }
    xy.push_back(poly[0][0]);
    xy.push_back(poly[0][1]);
    auto* pl = new CGePolyline;
    pl->Create(static_cast<int>(poly.size()) + 1, reinterpret_cast<const double(*)[2]>(xy.data()));
    auto* loop = new CGeLoop;
    loop->AddTail(pl, 1);
    return loop;
}

// A loop of one line member per polygon edge.
inline CGeLoop* LinesLoop(const Polygon& poly)
{
    auto* loop = new CGeLoop;
    for (std::size_t i = 0; i < poly.size(); ++i)
        loop->AddTail(new CGeLine(poly[i].data(), poly[(i + 1) % poly.size()].data()), 1);
    return loop;
}

inline CGeLoop* CircleLoop(Pt c, double r, int dir)
{
    auto* loop = new CGeLoop;
    loop->AddTail(new CGeCircle(c.data(), r, dir), 1);
    return loop;
}

inline CGeRegion* Region(std::vector<CGeLoop*> loops)
{
    auto* r = new CGeRegion;
    for (CGeLoop* l : loops)
        r->GetLoopList().AddTail(l);
    r->CalcBox2d();
    return r;
}

// A disc of 12 teeth: radii 6 (teeth) and 5 (gaps), 48 vertices, counter-clockwise.
inline Polygon Crenellated(Pt c)
{
    Polygon p;
    for (int k = 0; k < 12; ++k) {
        const double a0 = k * std::numbers::pi / 6, a1 = a0 + std::numbers::pi / 12, a2 = a0 + std::numbers::pi / 6;
        p.push_back({c[0] + 6 * std::cos(a0), c[1] + 6 * std::sin(a0)});
        p.push_back({c[0] + 6 * std::cos(a1), c[1] + 6 * std::sin(a1)});
        p.push_back({c[0] + 5 * std::cos(a1), c[1] + 5 * std::sin(a1)});
        p.push_back({c[0] + 5 * std::cos(a2), c[1] + 5 * std::sin(a2)});
    }
    return p;
}

// A spur gear of module 1 with straight flanks: tip radius z/2 + 1, root z/2 - 1.25,
// each tooth a trapezoid over 40 % of the pitch at the root and 20 % at the tip.
inline Polygon Gear(int z, Pt c)
{
    const double rTip = z / 2.0 + 1, rRoot = z / 2.0 - 1.25, step = 2 * std::numbers::pi / z;
    Polygon p;
    for (int k = 0; k < z; ++k) {
        const double a = k * step;
        for (auto [r, f] : {std::pair{rRoot, 0.0}, {rRoot, 0.3}, {rTip, 0.4}, {rTip, 0.6}, {rRoot, 0.7}})
            p.push_back({c[0] + r * std::cos(a + f * step), c[1] + r * std::sin(a + f * step)});
    }
    return p;
}

inline Polygon Reversed(Polygon p)
{
    std::reverse(p.begin(), p.end());
    return p;
}

inline Polygon Rect(double x0, double y0, double x1, double y1) { return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}; }

// A 220 x 220 plate with 10 x 10 round holes (radii 4, 4.5 and 5 in turn, 21 apart and 15
// from the near edges), as polygons: the plate, then the holes flattened at chord error 0.001
// (clockwise). An offset of 5 into the holes closes the largest to a point.
inline std::vector<Polygon> PlateWith100Holes()
{
    std::vector<Polygon> out{Rect(0, 0, 220, 220)};
    const double radii[3] = {4, 4.5, 5};
    for (int i = 0; i < 10; ++i)
        for (int j = 0; j < 10; ++j) {
            CGeLoop* c = CircleLoop({15.0 + 21 * i, 15.0 + 21 * j}, radii[(i + j) % 3], 0);
            out.push_back(Flatten(c));
            delete c;
        }
    return out;
}

// Every member's kind, ends and vertex count, loop by loop: equal before and after a call
// when the call left the loops alone.
inline std::vector<double> Describe(GeLoopList& list)
{
    std::vector<double> v;
    for (POSITION pos = list.GetHeadPosition(); pos;) {
        CGeLoop* l = list.GetNext(pos);
        v.push_back(-1);
        for (POSITION q = l->GetCurveList().GetHeadPosition(); q;) {
            CGeCurve* m = l->GetCurveList().GetNext(q);
            double a[2], b[2];
            m->GetStartPoint(a);
            m->GetEndPoint(b);
            v.insert(v.end(), {static_cast<double>(m->GetType()), a[0], a[1], b[0], b[1], static_cast<double>(m->GetSegmentCount())});
        }
    }
    return v;
}

inline std::vector<double> Describe(GeRegionList& list)
{
    std::vector<double> v;
    for (POSITION pos = list.GetHeadPosition(); pos;) {
        const std::vector<double> d = Describe(list.GetNext(pos)->GetLoopList());
        v.push_back(-2);
        v.insert(v.end(), d.begin(), d.end());
    }
    return v;
}

// Owned lists, freed at the end of a test.
struct Loops : GeLoopList {
    ~Loops()
    {
        while (!IsEmpty())
            delete RemoveHead();
    }
};
struct Regions : GeRegionList {
    ~Regions()
    {
        while (!IsEmpty())
            delete RemoveHead();
    }
};

}  // namespace apitest
