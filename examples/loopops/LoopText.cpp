/*
 * Converts loops between a text format of x y lines with '>' between loops, the geometry toolkit's
 * loop and region lists, flattened polygons and SVG pictures, and builds pocketing paths for
 * regions. Input runs from text to Polygon vectors (ReadLoops), then to closed polyline loops
 * (ToLoops) and nested regions (ToRegions); results come back as polygons through Flatten or
 * PathPolylines for WriteLoops, WriteSvg or WritePathSvg. BeginSvg is shared by both SVG writers
 * and leaves the grey input path's d attribute open, so each caller must close it before starting
 * its own path. Loops and regions made here are heap objects held by their lists, and Free deletes
 * them.
 */
#include "examples/loopops/LoopText.h"

#include "geometry/shapes2d/GeometryConst.h"

#include "framework/db/DbPathGroup.h"
#include "geometry/algorithms/GeTool2D.h"
#include "geometry/shapes2d/GeometryConst.h"
#include "geometry/shapes3d/GeCombCurve3d.h"
#include "geometry/shapes3d/GePolyline3d.h"
#include "toolpath/contours/CornerType.h"
#include "toolpath/contours/CutPath.h"
#include "toolpath/contours/PathConst.h"
#include "toolpath/contours/PathGroup.h"
#include "toolpath/contours/SmartCurveLib.h"
#include "toolpath/contours/SmartLPoint.h"
#include "toolpath/contours/SmartLoop.h"
#include "geometry/shapes2d/GeArc.h"
#include "geometry/shapes2d/GeLine.h"
#include "geometry/shapes2d/GeLoop.h"
#include "geometry/shapes2d/GePolyline.h"
#include "geometry/shapes2d/GeRegion.h"

#include <algorithm>
#include <cmath>
#include <istream>
#include <ostream>
#include <sstream>

namespace loopops {

namespace {

void Close(Polygon& cur, std::vector<Polygon>& out)
{
    // Every repeat of the first point at the end goes, so that the loop writes
    // and reads back as the same loop.
    while (cur.size() > 1 && cur.front() == cur.back())
        cur.pop_back();
    // After trimming, (0,0) (1,0) (1,1) (0,0) keeps three points and is kept, while (0,0) (1,0)
    // (0,0) keeps two and is dropped.
    if (cur.size() >= 3)
        out.push_back(cur);
    // Cleared in every case, so a dropped loop leaves no points behind for the next one.
    cur.clear();
}

template <class F>
void ForMembers(CGeLoop* loop, F&& f)
{
    // GetNext returns the curve at pos and advances pos, which becomes null after the tail.
    for (POSITION pos = loop->GetCurveList().GetHeadPosition(); pos;)
        f(loop->GetCurveList().GetNext(pos));
}

}  // namespace

bool ReadLoops(std::istream& in, std::vector<Polygon>& out, std::string& error)
{
    Polygon cur;
    std::string line;
    // n counts every line read, skipped ones included, so the error names the line as it stands in
    // the file.
    for (int n = 1; std::getline(in, line); ++n) {
        const auto first = line.find_first_not_of(" \t\r");
        // Blank and comment lines neither add a point nor end a loop.
        if (first == std::string::npos || line[first] == '#')
            continue;
        // Several '>' lines in a row, or one at the start, only close empty loops, which Close
        // drops.
        if (line[first] == '>') {
            Close(cur, out);
            continue;
        }
        // The eof check after skipping blanks refuses a third number or trailing text, as in "1 2
        // 3".
        std::istringstream s(line);
        double x, y;
        // Coordinates beyond the geometry's range are refused as the program's files refuse them.
        if (!(s >> x >> y) || !(s >> std::ws).eof() || !gecon::IsCoordinateInRange(x) || !gecon::IsCoordinateInRange(y)) {
            error = "line " + std::to_string(n) + ": expected two numbers";
            return false;
        }
        cur.push_back({x, y});
    }
    // The last loop has no '>' after it, so it is closed here; out is appended to, and a file with
    // no points leaves it as it was and still returns true.
    Close(cur, out);
    return true;
}

void ToLoops(const std::vector<Polygon>& polys, GeLoopList& out)
{
    for (const Polygon& p : polys) {
        std::vector<double> xy;
        for (const Pt& q : p)
            xy.insert(xy.end(), {q[0], q[1]});
        // The first point is repeated so the polyline closes on itself: a triangle becomes four
        // points, eight doubles.
        xy.insert(xy.end(), {p[0][0], p[0][1]});
        auto* pl = new CGePolyline;
        // xy holds the x,y pairs back to back, so its data is read as size + 1 rows of two
        // doubles.
        pl->Create(static_cast<int>(p.size()) + 1, reinterpret_cast<const double(*)[2]>(xy.data()));
        auto* loop = new CGeLoop;
        loop->AddTail(pl, 1);
        out.AddTail(loop);
    }
}

void ToRegions(const std::vector<Polygon>& polys, GeRegionList& out)
{
    GeLoopList loops;
    ToLoops(polys, loops);
    CGeTool2D tool;
    tool.CreateRegion(&loops, &out);
    // The loop list is local, so whatever loops remain in it are deleted before it goes out of
    // scope.
    Free(loops);
}

std::vector<Polygon> Flatten(GeLoopList& loops, double tol)
{
    std::vector<Polygon> out;
    for (POSITION pos = loops.GetHeadPosition(); pos;) {
        Polygon p;
        ForMembers(loops.GetNext(pos), [&](CGeCurve* m) {
            double a[2];
            // Type 4 is taken as an arc, as in WriteSvg; any other member adds only its start
            // point, its end being the next member's start or the polygon's first point.
            if (m->GetType() == 4) {
                auto* arc = static_cast<CGeArc*>(m);
                double c[2];
                arc->GetCenter(c);
                const double r = arc->GetRadius(), a0 = arc->GetStartAngle(), sweep = arc->GetSweep();
                // The angle whose chord sags tol below the arc, from r(1 - cos(step/2)) = tol: r =
                // 10 and tol = 0.01 give about 0.0894 rad, so a half circle takes ceil(35.1) = 36
                // points; with r at or below tol the whole sweep is one step.
                const double step = r > tol ? 2 * std::acos(1 - tol / r) : std::fabs(sweep);
                const int n = std::max(1, static_cast<int>(std::ceil(std::fabs(sweep) / step)));
                // Only i = 0 to n - 1: the arc's end is left to the next member's start, so no
                // point is written twice.
                for (int i = 0; i < n; ++i)
                    p.push_back({c[0] + r * std::cos(a0 + sweep * i / n), c[1] + r * std::sin(a0 + sweep * i / n)});
            } else {
                m->GetStartPoint(a);
                p.push_back({a[0], a[1]});
            }
        });
        if (!p.empty())
            out.push_back(p);
    }
    return out;
}

void WriteLoops(std::ostream& out, const std::vector<Polygon>& polys)
{
    // Seventeen significant digits let each double read back as the same value.
    out.precision(17);
    for (const Polygon& p : polys) {
        // No closing repeat point is written; the next '>' is what ends the loop when it is read
        // back.
        out << ">\n";
        for (const Pt& q : p)
            out << q[0] << ' ' << q[1] << '\n';
    }
}

// Writes the SVG head, the white page and the grey input covering input and extra;
// returns the stroke width.
static double BeginSvg(std::ostream& out, const std::vector<Polygon>& input, const std::vector<Polygon>& extra)
{
    double box[4] = {HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    auto grow = [&](const Pt& p) {
        box[0] = std::min(box[0], p[0]);
        box[1] = std::min(box[1], p[1]);
        box[2] = std::max(box[2], p[0]);
        box[3] = std::max(box[3], p[1]);
    };
    for (const Polygon& p : input)
        std::for_each(p.begin(), p.end(), grow);
    for (const Polygon& p : extra)
        std::for_each(p.begin(), p.end(), grow);
    // With no points the box stays inverted at infinity, so a unit box keeps the viewBox finite.
    if (!(box[0] <= box[2]))
        box[0] = box[1] = 0, box[2] = box[3] = 1;
    // Margin 2% of the larger side, the 1e-9 keeping it above zero for a single point; a box 100
    // by 50 gives m about 2, stroke 0.2, a viewBox 104 by 54 and a height of about 519.
    const double w = box[2] - box[0], h = box[3] - box[1], m = 0.02 * std::max(w, h) + 1e-9;
    const double stroke = 0.002 * std::max(w, h);
    out.precision(10);
    // The viewBox starts at -box[3] - m because the group below flips y.
    out << "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"" << box[0] - m << ' ' << -box[3] - m << ' ' << w + 2 * m
        << ' ' << h + 2 * m << "\" width=\"1000\" height=\"" << std::max(1.0, 1000 * (h + 2 * m) / (w + 2 * m)) << "\">\n";
    out << "<g transform=\"scale(1,-1)\">\n<rect x=\"" << box[0] - m << "\" y=\"" << box[1] - m << "\" width=\"" << w + 2 * m
        << "\" height=\"" << h + 2 * m << "\" fill=\"white\"/>\n";
    // The d attribute is left open; each caller ends it with the closing quote before its own
    // path.
    out << "<path fill=\"#dddddd\" fill-rule=\"evenodd\" stroke=\"#888888\" stroke-width=\"" << stroke << "\" d=\"";
    for (const Polygon& p : input) {
        out << 'M';
        for (const Pt& q : p)
            out << q[0] << ',' << q[1] << ' ';
        out << 'Z';
    }
    return stroke;
}

void WriteSvg(std::ostream& out, const std::vector<Polygon>& input, GeLoopList& result)
{
    // The result is flattened only so that its extent widens the box; its arcs are drawn as SVG
    // arcs below.
    const double stroke = BeginSvg(out, input, Flatten(result, 0.01));
    out << "\"/>\n<path fill=\"#3070d0\" fill-opacity=\"0.35\" fill-rule=\"evenodd\" stroke=\"#1040a0\" stroke-width=\""
        << stroke << "\" d=\"";
    for (POSITION pos = result.GetHeadPosition(); pos;) {
        bool first = true;
        ForMembers(result.GetNext(pos), [&](CGeCurve* c) {
            double a[2], b[2];
            c->GetStartPoint(a);
            c->GetEndPoint(b);
            // Only the first member gets an 'M'; each later one starts where the previous ended.
            if (first)
                out << 'M' << a[0] << ',' << a[1] << ' ';
            first = false;
            if (c->GetType() == 4) {
                auto* arc = static_cast<CGeArc*>(c);
                const double r = arc->GetRadius(), sweep = arc->GetSweep();
                // A full circle is drawn as two halves (one SVG arc cannot close on itself).
                if (std::fabs(sweep) > 6.28) {
                    double mid[2], ctr[2];
                    arc->GetCenter(ctr);
                    // The point opposite the start about the centre: start (5,0) about (0,0) gives
                    // (-5,0).
                    mid[0] = 2 * ctr[0] - a[0];
                    mid[1] = 2 * ctr[1] - a[1];
                    const int s = sweep > 0 ? 1 : 0;
                    out << 'A' << r << ',' << r << " 0 0," << s << ' ' << mid[0] << ',' << mid[1] << ' ';
                    out << 'A' << r << ',' << r << " 0 0," << s << ' ' << b[0] << ',' << b[1] << ' ';
                } else {
                    // The large-arc flag is set beyond a half turn, so a sweep of 4 rad gives 1
                    // and one of 2 rad gives 0; the sweep flag follows the sign of the sweep.
                    out << 'A' << r << ',' << r << " 0 " << (std::fabs(sweep) > 3.141592653589793 ? 1 : 0) << ','
                        << (sweep > 0 ? 1 : 0) << ' ' << b[0] << ',' << b[1] << ' ';
                }
            } else {
                out << 'L' << b[0] << ',' << b[1] << ' ';
            }
        });
        out << 'Z';
    }
    out << "\"/>\n</g>\n</svg>\n";
}

bool ParseStrategy(const std::string& name, Strategy& out)
{
    static const struct {
        const char* name;
        Strategy strategy;
    } names[] = {{"oneway", Strategy::OneWay}, {"zigzag", Strategy::Zigzag}, {"spiral", Strategy::Spiral},
                 {"radial", Strategy::Radial}, {"follow", Strategy::Follow}};
    // Matching is exact and case-sensitive; out is left unchanged on false.
    for (const auto& n : names)
        if (name == n.name) {
            out = n.strategy;
            return true;
        }
    return false;
}

CDbPathGroup* Pocket(GeRegionList& regions, Strategy strategy, double step)
{
    CPathGroup group(pathc::kGroupKind);
    for (POSITION pos = regions.GetHeadPosition(); pos;) {
        CSmartLoop* L = ConvertRegionToSmartLoop(regions.GetNext(pos));
        // A region that gives no smart loop adds no path.
        if (!L)
            continue;
        auto* combine = new CPathCombine(1);
        if (strategy == Strategy::Spiral) {
            // Half circles about the box centre above and, half a step to the left and
            // half a step smaller, below: each pass ends where the next one begins.
            const double c0[2] = {(L->box[0][0] + L->box[1][0]) / 2, (L->box[0][1] + L->box[1][1]) / 2};
            const double c1[2] = {c0[0] - step / 2, c0[1]};
            // Half the box diagonal plus a step puts the first arc outside the whole region: a 10
            // by 10 box with step 1 gives r about 8.07 and a lower radius of about 7.57, whose end
            // at c0.x + r - 1 starts the next, smaller pass.
            const double r = std::hypot(L->box[1][0] - L->box[0][0], L->box[1][1] - L->box[0][1]) / 2 + step;
            CSmartArc arcs[2] = {CSmartArc(c0, r, 0, M_PI), CSmartArc(c1, r - step / 2, M_PI, 2 * M_PI)};
            CSmartCurveLib pool;
            CSmartLPoint* points = GenerateSpiralPoint(L, arcs, step, pool);
            DVN_CutSpiralDef def;
            DVN_OrderType order;
            ExtractSpiralPath(*combine, def, order, points, pool);
        } else if (strategy == Strategy::Radial) {
            DVN_CutEmitDef def;
            def.flags = cutdef::kEmitConnected;
            def.centre[0] = (L->box[0][0] + L->box[1][0]) / 2;
            def.centre[1] = (L->box[0][1] + L->box[1][1]) / 2;
            def.sweepAngle = 360;
            // Here step is an angle in degrees, the rays covering a full turn.
            def.stepAngle = step;
            L->CreateEmitPath(*combine, def);
        } else if (strategy == Strategy::Follow) {
            DVN_CutFollowDef def;
            def.step = step;
            DVN_CornerType corner;
            corner.type = 4;
            DVN_OrderType order;
            L->CreateFollowPath(*combine, def, corner, order);
        } else {
            DVN_CutLinearDef def;
            // Oneway sets no flags; links of up to three steps are allowed in both.
            def.flags = strategy == Strategy::Zigzag ? cutdef::kZigzag | cutdef::kBoundary : 0;
            def.step = step;
            def.maxLink = 3 * step;
            DVN_CornerType corner;
            corner.type = 4;
            DVN_OrderType order;
            L->CreateLinearPath(*combine, def, corner, order);
        }
        // L is deleted once its paths are in combine.
        delete L;
        PathGroupAppend(0, &group, combine);
    }
    // The caller deletes the returned group, as main does.
    return PathGroupToDbPathGroup(&group);
}

std::vector<Polygon> PathPolylines(CDbPathGroup* group, double tol)
{
    std::vector<Polygon> out;
    if (!group)
        return out;
    for (POSITION pos = group->m_listUnit.GetHeadPosition(); pos;) {
        CGeCombCurve3d* c = group->m_listUnit.GetNext(pos)->GetCurve();
        // Units with no curve, or whose curve gives no polyline, are skipped; z is dropped and the
        // polyline deleted once its points are copied.
        CGePolyline3d* pl = c ? c->ToPLine(tol) : nullptr;
        if (!pl)
            continue;
        Polygon p;
        for (int i = 0; i < pl->GetCount(); ++i)
            p.push_back({pl->GetCtrlPt()[i][0], pl->GetCtrlPt()[i][1]});
        delete pl;
        out.push_back(std::move(p));
    }
    return out;
}

void WritePathSvg(std::ostream& out, const std::vector<Polygon>& input, const std::vector<Polygon>& paths)
{
    const double stroke = BeginSvg(out, input, paths);
    // The paths are open: one 'M' per polyline and no 'Z'.
    out << "\"/>\n<path fill=\"none\" stroke=\"#d02020\" stroke-width=\"" << stroke << "\" d=\"";
    for (const Polygon& p : paths) {
        out << 'M';
        for (const Pt& q : p)
            out << q[0] << ',' << q[1] << ' ';
    }
    out << "\"/>\n</g>\n</svg>\n";
}

void Free(GeLoopList& list)
{
    // Each loop is taken off the head and deleted, so the list ends empty and can be used again.
    while (!list.IsEmpty())
        delete list.RemoveHead();
}

void Free(GeRegionList& list)
{
    while (!list.IsEmpty())
        delete list.RemoveHead();
}

}  // namespace loopops
