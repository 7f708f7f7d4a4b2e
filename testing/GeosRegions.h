// Regions as GEOS polygons and GEOS's overlay and measures, for the tests that compare the
// loop Booleans with GEOS. Header only: the caller links GEOS's C API and Clipper 6.
#pragma once

#include "testing/ClipperPaths.h"

#include <geos_c.h>

#include <cmath>
#include <vector>

namespace geospeer {

class Regions {
public:
    Regions() : m_h(GEOS_init_r()) {}
    ~Regions() { GEOS_finish_r(m_h); }
    Regions(const Regions&) = delete;
    Regions& operator=(const Regions&) = delete;
    GEOSContextHandle_t Handle() const { return m_h; }

    // The region of oriented, simple paths (outer loops counter-clockwise) as polygons.
    GEOSGeometry* Region(const ClipperLib::Paths& paths)
    {
        ClipperLib::Clipper c;
        c.AddPaths(paths, ClipperLib::ptSubject, true);
        ClipperLib::PolyTree tree;
        c.Execute(ClipperLib::ctUnion, tree, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
        std::vector<GEOSGeometry*> polys;
        for (ClipperLib::PolyNode* n = tree.GetFirst(); n; n = n->GetNext()) {
            if (n->IsHole())
                continue;
            std::vector<GEOSGeometry*> holes;
            for (ClipperLib::PolyNode* h : n->Childs)
                holes.push_back(Ring(h->Contour));
            polys.push_back(Polygon(Ring(n->Contour), holes));
        }
        // Clipper lets a hole touch its outer loop at a vertex, which GEOS calls invalid:
        // such regions are rebuilt by GEOS (the same point set).
        GEOSGeometry* g = Collect(polys);
        if (g && GEOSisValid_r(m_h, g) != 1) {
            GEOSGeometry* v = GEOSMakeValid_r(m_h, g);
            GEOSGeom_destroy_r(m_h, g);
            g = v;
        }
        return g;
    }
    // One polygon of a shell and its holes (any orientation, taken as given).
    GEOSGeometry* Polygon(const clipperpaths::Polygon& shell, const std::vector<clipperpaths::Polygon>& holes)
    {
        std::vector<GEOSGeometry*> rings;
        for (const clipperpaths::Polygon& h : holes)
            rings.push_back(Ring(clipperpaths::ToPath(h)));
        return Polygon(Ring(clipperpaths::ToPath(shell)), rings);
    }
    // The union of polygons (consumed).
    GEOSGeometry* Union(const std::vector<GEOSGeometry*>& polys)
    {
        GEOSGeometry* all = Collect(polys);
        GEOSGeometry* u = GEOSUnaryUnion_r(m_h, all);
        GEOSGeom_destroy_r(m_h, all);
        return u;
    }
    bool Valid(const GEOSGeometry* g) { return g && GEOSisValid_r(m_h, g) == 1; }
    double Area(const GEOSGeometry* g)
    {
        double a = 0;
        GEOSArea_r(m_h, g, &a);
        return a;
    }
    // 0 difference, 1 intersection, 3 union.
    GEOSGeometry* Op(int op, const GEOSGeometry* a, const GEOSGeometry* b)
    {
        return op == 0 ? GEOSDifference_r(m_h, a, b) : op == 1 ? GEOSIntersection_r(m_h, a, b) : GEOSUnion_r(m_h, a, b);
    }
    GEOSGeometry* SymDiff(const GEOSGeometry* a, const GEOSGeometry* b) { return GEOSSymDifference_r(m_h, a, b); }
    // The area of a region eroded by half of `width`: 0 when no part of it is thicker
    // than width (for a symmetric difference: the two boundaries keep within width of
    // each other wherever they part).
    double ThickerThan(const GEOSGeometry* g, double width)
    {
        GEOSGeometry* core = GEOSBuffer_r(m_h, g, -width / 2, 8);
        const double a = core ? Area(core) : HUGE_VAL;
        if (core)
            GEOSGeom_destroy_r(m_h, core);
        return a;
    }
    void Free(GEOSGeometry* g) { GEOSGeom_destroy_r(m_h, g); }

private:
    GEOSGeometry* Collect(const std::vector<GEOSGeometry*>& polys)
    {
        std::vector<GEOSGeometry*> v = polys;
        return GEOSGeom_createCollection_r(m_h, GEOS_MULTIPOLYGON, v.data(), static_cast<unsigned>(v.size()));
    }
    GEOSGeometry* Polygon(GEOSGeometry* shell, std::vector<GEOSGeometry*> holes)
    {
        return GEOSGeom_createPolygon_r(m_h, shell, holes.data(), static_cast<unsigned>(holes.size()));
    }
    GEOSGeometry* Ring(const ClipperLib::Path& p)
    {
        GEOSCoordSequence* s = GEOSCoordSeq_create_r(m_h, static_cast<unsigned>(p.size() + 1), 2);
        for (std::size_t i = 0; i <= p.size(); ++i) {
            const auto& q = p[i % p.size()];
            GEOSCoordSeq_setXY_r(m_h, s, static_cast<unsigned>(i), q.X / clipperpaths::kScale, q.Y / clipperpaths::kScale);
        }
        return GEOSGeom_createLinearRing_r(m_h, s);
    }
    GEOSContextHandle_t m_h;
};

}  // namespace geospeer
