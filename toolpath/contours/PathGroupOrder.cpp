// Greedy nearest-start order of the combines of a path group, through the shared
// nearest-start tree so that each pick looks at the starts near the reference, not at all
// of them.
#include "toolpath/contours/PathGroup.h"

#include "geometry/algorithms/NearestStart.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

struct Start {
    double p[3];
    CPathCombine* combine;
};

// The distance of the plain scan: 3D, its differences from the start.
struct SpaceGap {
    double operator()(const double* p, const double* q) const
    {
        return std::sqrt((q[0] - p[0]) * (q[0] - p[0]) + (q[1] - p[1]) * (q[1] - p[1]) + (q[2] - p[2]) * (q[2] - p[2]));
    }
};
using StartTree = geosort::NearestStartTree<3, SpaceGap>;

bool Finite(const double* p)
{
    return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
}

// The end point of the combine's last entity.
bool EndOf(CPathCombine* c, double* out)
{
    return c->tail && c->tail->GetEndPoint(1, out) && Finite(out);
}

}  // namespace

void CPathGroup::OrderCombinesByNearest()
{
    if (!head || !head->next)
        return;
    std::vector<Start> starts;
    std::vector<CPathCombine*> without;
    for (CPathCombine* c = head->next; c; c = c->next) {
        Start s{{0, 0, 0}, c};
        if (c->head && c->head->GetEndPoint(0, s.p) && Finite(s.p))
            starts.push_back(s);
        else
            without.push_back(c);
    }
    std::vector<CPathCombine*> order = {head};
    if (!starts.empty()) {
        std::vector<const double*> points;
        for (const Start& st : starts)
            points.push_back(st.p);
        StartTree tree(points, std::numeric_limits<double>::infinity());
        double ref[3];
        bool haveRef = EndOf(head, ref);
        while (tree.Left() > 0) {
            size_t id = haveRef ? tree.Nearest(ref).item : StartTree::kNone;
            if (id == StartTree::kNone)
                id = tree.First();  // no reference yet (the search from one always finds a start)
            tree.Remove(id);
            order.push_back(starts[id].combine);
            // A combine without an end point leaves the reference where it was.
            double e[3];
            if (EndOf(starts[id].combine, e)) {
                std::copy(e, e + 3, ref);
                haveRef = true;
            }
        }
    }
    order.insert(order.end(), without.begin(), without.end());
    for (size_t i = 0; i + 1 < order.size(); ++i)
        order[i]->next = order[i + 1];
    order.back()->next = nullptr;
    tail = order.back();
}
