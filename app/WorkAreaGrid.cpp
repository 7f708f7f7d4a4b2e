/*
 * Draws the work area's grid into a device context. DrawWorkAreaGrid cuts the page box down to the
 * looker's view box, selects a one-pixel pen of the given colour, and hands the visible part to
 * the radial or the rectangular drawer, restoring the old pen afterwards. The rectangular drawer
 * places lines or dots at whole multiples of the spacings counted from the page's minimum corner,
 * and only at indices that fall in view. The radial drawer clips each ray from the grid origin to
 * the visible box and draws the rings as short chords.
 */
#include "app/WorkAreaGrid.h"

#include "framework/looker/Looker.h"
#include "framework/looker/WorkArea.h"
#include "platform/core/DC.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace korvel {

namespace {

// NaN, the infinities, zero and negative values all fail.
bool Usable(double v) { return std::isfinite(v) && v > 0.0; }

// The part of the page that is in view; empty when they do not meet.
BOX2<double> VisiblePage(const CLooker& looker, const BOX2<double>& page)
{
    // The intersection of page and view; when they do not meet, min exceeds max on some axis,
    // which DrawWorkAreaGrid checks.
    const BOX2<double> view = looker.GetViewBox();
    BOX2<double> box;
    box.xmin = std::max(page.xmin, view.xmin), box.xmax = std::min(page.xmax, view.xmax);
    box.ymin = std::max(page.ymin, view.ymin), box.ymax = std::min(page.ymax, view.ymax);
    return box;
}

void DrawRectangular(CDC* dc, const CLooker& looker, const CWorkArea& area, const BOX2<double>& page,
                     const BOX2<double>& shown, COLORREF colour)
{
    const double dx = area.GetSpaceDx(), dy = area.GetSpaceDy();
    const double scale = looker.GetScale();
    // A spacing of 10 at scale 0.3 is 3 pixels, under the 4-pixel floor, so nothing is drawn.
    if (!Usable(dx) || !Usable(dy) || dx * scale < kMinGridPixels || dy * scale < kMinGridPixels) return;
    // Grid positions counted from the page's corner, only those in view.
    const long long i0 = static_cast<long long>(std::ceil((shown.xmin - page.xmin) / dx));
    const long long i1 = static_cast<long long>(std::floor((shown.xmax - page.xmin) / dx));
    const long long j0 = static_cast<long long>(std::ceil((shown.ymin - page.ymin) / dy));
    const long long j1 = static_cast<long long>(std::floor((shown.ymax - page.ymin) / dy));
    // The dotted kind sets one pixel per grid point in the given colour, without the selected pen.
    if (area.m_nGridKind == CWorkArea::kGridDots) {
        for (long long i = i0; i <= i1; ++i)
            for (long long j = j0; j <= j1; ++j) {
                const double p[2] = {page.xmin + i * dx, page.ymin + j * dy};
                CPoint pixel;
                looker.WorldtoScreen2D(p, pixel);
                dc->SetPixelV(pixel.x, pixel.y, colour);
            }
        return;
    }
    for (long long i = i0; i <= i1; ++i) {
        const double x = page.xmin + i * dx;
        // Lines run across the visible box only, not the whole page.
        const double line[2][2] = {{x, shown.ymin}, {x, shown.ymax}};
        looker.DrawPolyline(line, 2, dc);
    }
    for (long long j = j0; j <= j1; ++j) {
        const double y = page.ymin + j * dy;
        const double line[2][2] = {{shown.xmin, y}, {shown.xmax, y}};
        looker.DrawPolyline(line, 2, dc);
    }
}

// The parameter range [t0, t1] of origin + t * direction inside the box
// (t >= 0); false when the ray misses it.
bool ClipRay(const double* origin, const double* direction, const BOX2<double>& box, double& t0, double& t1)
{
    // t starts at [0, infinity), so nothing behind the origin counts, and each axis narrows the
    // range as a slab.
    t0 = 0.0, t1 = HUGE_VAL;
    const double lo[2] = {box.xmin, box.ymin}, hi[2] = {box.xmax, box.ymax};
    for (int k = 0; k < 2; ++k) {
        // A direction this close to zero is taken as parallel to the axis: the ray meets the box
        // only if the origin lies between that axis's bounds.
        if (std::fabs(direction[k]) < 1e-12) {
            if (origin[k] < lo[k] || origin[k] > hi[k]) return false;
            continue;
        }
        double a = (lo[k] - origin[k]) / direction[k], b = (hi[k] - origin[k]) / direction[k];
        if (a > b) std::swap(a, b);
        t0 = std::max(t0, a), t1 = std::min(t1, b);
    }
    // Equal t0 and t1 means the ray touches an edge or corner, and that is kept.
    return t0 <= t1;
}

bool Inside(const double* p, const BOX2<double>& box)
{
    return p[0] >= box.xmin && p[0] <= box.xmax && p[1] >= box.ymin && p[1] <= box.ymax;
}

void DrawRadial(CDC* dc, const CLooker& looker, const CWorkArea& area, const BOX2<double>& page,
                const BOX2<double>& shown)
{
    const double step = area.GetSpaceAngle(), ring = area.GetRadSpace();
    const double scale = looker.GetScale();
    if (!Usable(step) || step >= 360.0 || !Usable(ring) || ring * scale < kMinGridPixels) return;
    // GetOrigin 1 puts the centre at the page's minimum corner; any other value puts it at the
    // page's middle.
    const double origin[2] = {area.GetOrigin() == 1 ? page.xmin : 0.5 * (page.xmin + page.xmax),
                              area.GetOrigin() == 1 ? page.ymin : 0.5 * (page.ymin + page.ymax)};
    // Rays, each clipped to the visible page.
    const int rays = static_cast<int>(std::floor(360.0 / step - 1e-9)) + 1;
    for (int k = 0; k < rays; ++k) {
        const double a = k * step * std::numbers::pi / 180.0;
        const double d[2] = {std::cos(a), std::sin(a)};
        double t0 = 0.0, t1 = 0.0;
        if (!ClipRay(origin, d, shown, t0, t1)) continue;
        const double line[2][2] = {{origin[0] + t0 * d[0], origin[1] + t0 * d[1]},
                                   {origin[0] + t1 * d[0], origin[1] + t1 * d[1]}};
        looker.DrawPolyline(line, 2, dc);
    }
    // Rings out to the visible page's farthest corner, as chords of about three
    // pixels, the chords inside the visible page drawn.
    double far = 0.0;
    // The farthest visible corner bounds the rings, and the origin itself may lie outside the
    // visible box.
    for (const double cx : {shown.xmin, shown.xmax})
        for (const double cy : {shown.ymin, shown.ymax}) far = std::max(far, std::hypot(cx - origin[0], cy - origin[1]));
    // Rings sit at whole multiples of the spacing up to that distance: a distance of 95 with
    // spacing 20 gives rings at 20, 40, 60 and 80.
    const long long rings = static_cast<long long>(std::floor(far / ring));
    for (long long r = 1; r <= rings; ++r) {
        const double radius = r * ring;
        // About one chord per 3 pixels of circumference, held between 16 and 4096: radius 50 at
        // scale 2 gives 2π·100/3, about 209 chords.
        const int chords = std::clamp(static_cast<int>(2.0 * std::numbers::pi * radius * scale / 3.0), 16, 4096);
        double prev[2] = {origin[0] + radius, origin[1]};
        for (int c = 1; c <= chords; ++c) {
            const double a = 2.0 * std::numbers::pi * c / chords;
            const double next[2] = {origin[0] + radius * std::cos(a), origin[1] + radius * std::sin(a)};
            // A chord is drawn only when both its ends lie in the visible box, so a ring stops
            // short of the box edge instead of crossing it.
            if (Inside(prev, shown) && Inside(next, shown)) {
                const double chord[2][2] = {{prev[0], prev[1]}, {next[0], next[1]}};
                looker.DrawPolyline(chord, 2, dc);
            }
            prev[0] = next[0], prev[1] = next[1];
        }
    }
}

}  // namespace

void DrawWorkAreaGrid(CDC* dc, const CLooker& looker, const CWorkArea& area, COLORREF colour)
{
    // Nothing is drawn without a device context or with the grid switch off.
    if (dc == nullptr || !area.m_bGridOn) return;
    const BOX2<double> page = area.GetPageSize();
    const BOX2<double> shown = VisiblePage(looker, page);
    // An empty intersection means the page and the view do not meet.
    if (!(shown.xmin <= shown.xmax && shown.ymin <= shown.ymax)) return;
    CPen pen(PS_SOLID, 1, colour);
    CPen* old = dc->SelectObject(&pen);
    // Any grid type other than radial draws the rectangular grid.
    if (area.m_nGridType == CWorkArea::kGridRadial) {
        DrawRadial(dc, looker, area, page, shown);
    } else {
        DrawRectangular(dc, looker, area, page, shown, colour);
    }
    // The pen selected before the grid was drawn is put back.
    dc->SelectObject(old);
}

}  // namespace korvel
