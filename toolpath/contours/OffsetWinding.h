// Winding numbers about the raw chain of an offset: the offset copies and joins in chain
// order, closed across every gap the corner builder leaves by going back to the source
// contour (through the corner, or along the sections whose copies vanished). A loop the
// offset forms bounds, on its left, a face of this chain's arrangement; the face belongs
// to the offset region exactly when its winding number is the one the region has far
// from the source's edges (1 inward of a counter-clockwise contour, 0 outward of a
// clockwise one). Faces of other windings are the overlaps of mitres, of the copies at
// tight turns and of the reverse loops at the corners: sharp and bevel corners make them
// at distances beyond d, where no distance test tells them apart.
#pragma once

#include "toolpath/contours/SmartCurve.h"

#include <unordered_map>
#include <vector>

namespace smart {

class OffsetWinding {
public:
    // src: the contour that was offset; pieces: the chain AppendOffsetChain made from it,
    // before any splitting (the copies are found through their sources' offsetCopy).
    OffsetWinding(CSmartCurve& src, CSmartCurve& pieces);

    // The winding number of the chain about p (counter-clockwise positive).
    int Winding(const double* p) const;

    // Whether the face to the left of the loop's contour has winding `wanted`: tested
    // `hair` to the left of the middle of its three longest sections that bound a face
    // (other windings `hair` to their right), by majority; true when none does.
    bool LeftFaceWinds(CSmartCurve& contour, int wanted, double hair) const;

private:
    // A y-monotone piece of the chain: a segment, or an arc of the circle about c on its
    // right (side 1) or left (side -1) half.
    struct Mono {
        double a[2], b[2];
        double c[2];
        double r;
        int side;  // 0 segment
    };
    // The source contour's sections in order, and the index of each; made when the first
    // gap wider than a hair is bridged (a round offset mostly has none).
    struct Sources {
        explicit Sources(CSmartCurve& c) : src(c) {}
        void Index();
        CSmartCurve& src;
        bool indexed = false;
        std::vector<CSmartSect*> sects;
        std::unordered_map<const CSmartSect*, int> at;
    };
    void AddLine(const double* a, const double* b);
    void AddSect(CSmartSect* s);
    void AddArc(CSmartArc* arc);
    // Closes the chain from `from`'s end to `to`'s start: straight across a hair's gap,
    // else back to the source and along it to where `to` stands.
    void Bridge(Sources& sources, CSmartSect* from, CSmartSect* to);
    void BuildBands() const;
    // The pieces' contribution to the winding about p whose y range holds p[1].
    static int Crossing(const Mono& m, const double* p);
    // The windings about pts[0 .. k) into w, by one look at every piece while the bands
    // are not built.
    void Windings(const double (*pts)[2], std::size_t k, int* w) const;
    int Band(double y) const;
    // x where the piece crosses the height y (within its y range).
    static double CrossX(const Mono& m, double y);

    std::vector<Mono> m_monos;
    // The bands are built once a few questions have been answered by looking at every
    // piece: a loop formed asks a handful, and the bands would cost more than the looks.
    mutable int m_queries = 0;
    mutable bool m_built = false;
    mutable double m_y0 = 0, m_h = 1;
    mutable int m_bands = 0;
    mutable std::vector<int> m_start;  // band offsets into m_ids (m_bands + 1)
    mutable std::vector<int> m_ids;
};

}  // namespace smart
