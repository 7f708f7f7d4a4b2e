// Line strings in one GEOS context, for the chaining benches: merged by
// GEOSLineMerge or polygonized by GEOSPolygonize, timed in wall seconds.
#pragma once

#include "bench/PeerTiming.h"

#include <geos_c.h>

#include <cstddef>
#include <vector>

namespace peer {

class GeosLines {
public:
    GeosLines() : m_h(GEOS_init_r()) {}
    ~GeosLines()
    {
        for (GEOSGeometry* g : m_lines) GEOSGeom_destroy_r(m_h, g);
        GEOS_finish_r(m_h);
    }
    GeosLines(const GeosLines&) = delete;
    GeosLines& operator=(const GeosLines&) = delete;

    // One line string through n points of dim 2 or 3 coordinates each.
    void Add(const double* xyz, int n, int dim)
    {
        GEOSCoordSequence* seq = GEOSCoordSeq_create_r(m_h, static_cast<unsigned>(n), static_cast<unsigned>(dim));
        for (int i = 0; i < n; ++i) {
            const double* p = xyz + dim * i;
            if (dim == 3)
                GEOSCoordSeq_setXYZ_r(m_h, seq, static_cast<unsigned>(i), p[0], p[1], p[2]);
            else
                GEOSCoordSeq_setXY_r(m_h, seq, static_cast<unsigned>(i), p[0], p[1]);
        }
        m_lines.push_back(GEOSGeom_createLineString_r(m_h, seq));
    }

    // Seconds of copying the line strings into one collection (as a chaining
    // in copy mode copies its pieces) and merging it with GEOSLineMerge;
    // count receives the merged lines.
    double TimeLineMerge(std::size_t& count)
    {
        const Clock::time_point t0 = Clock::now();
        std::vector<GEOSGeometry*> clones;
        clones.reserve(m_lines.size());
        for (GEOSGeometry* g : m_lines) clones.push_back(GEOSGeom_clone_r(m_h, g));
        GEOSGeometry* all = GEOSGeom_createCollection_r(m_h, GEOS_MULTILINESTRING, clones.data(),
                                                        static_cast<unsigned>(clones.size()));
        GEOSGeometry* merged = GEOSLineMerge_r(m_h, all);
        const double s = Since(t0);
        count = merged ? static_cast<std::size_t>(GEOSGetNumGeometries_r(m_h, merged)) : 0;
        GEOSGeom_destroy_r(m_h, merged);
        GEOSGeom_destroy_r(m_h, all);
        return s;
    }

    // Seconds of GEOSPolygonize over the line strings; count receives the polygons.
    double TimePolygonize(std::size_t& count)
    {
        const Clock::time_point t0 = Clock::now();
        GEOSGeometry* polygons = GEOSPolygonize_r(m_h, m_lines.data(), static_cast<unsigned>(m_lines.size()));
        const double s = Since(t0);
        count = polygons ? static_cast<std::size_t>(GEOSGetNumGeometries_r(m_h, polygons)) : 0;
        GEOSGeom_destroy_r(m_h, polygons);
        return s;
    }

private:
    GEOSContextHandle_t m_h;
    std::vector<GEOSGeometry*> m_lines;
};

}  // namespace peer
