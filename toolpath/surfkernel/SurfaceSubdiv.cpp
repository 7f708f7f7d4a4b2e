// Subdivision of a surface into flat patches, in full or on demand.
#include "toolpath/surfkernel/SurfaceSubdiv.h"

#include "framework/numerak/Box3D.h"
#include "framework/numerak/Point3D.h"
#include "framework/numerak/QvMem.h"
#include "toolpath/surfkernel/PatchEnclosure.h"
#include "toolpath/surfkernel/PatchIndex.h"
#include "toolpath/surfkernel/SurfaceEntity.h"
#include "toolpath/surfkernel/SurfaceIntersect.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

using namespace ssi;

namespace {

bool EvalNode(const SURFACE* s, SSI_NODE* n) { return ESRF_EvalNormal(n->n, n->p, s, n->u, n->v) == 1; }

double MaxEdge(const SSI_PATCH* p)
{
    const double* c[4] = {p->c[0]->p, p->c[1]->p, p->c[2]->p, p->c[3]->p};
    return std::sqrt(std::max({P3D_Dist2(c[0], c[2]), P3D_Dist2(c[2], c[3]), P3D_Dist2(c[3], c[1]),
                               P3D_Dist2(c[1], c[0])}));
}

// A new subdivision of s over box with its pool, the evaluated 3 × 3 grid of
// nodes and the four quadrants, (lower u, lower v) first and (upper u, upper
// v) last, in quads; null on failure (everything freed). known is made with
// 2^memoBits slots and holds the grid.
SSI_SUBDIV* StartSubdivision(const SURFACE* s, const double* box, double planeTol, double normalTol, double edgeTol,
                             SSI_SUBDIV** out, SubdivNodes& known, int memoBits, SSI_PATCH** quads)
{
    if (!s || !box || !out)
        return nullptr;
    *out = nullptr;
    SSI_SUBDIV* sub = ESSI_NewSubdivision(box, planeTol, normalTol, edgeTol);
    if (!sub)
        return nullptr;
    auto fail = [&]() {
        ESSI_FreeSubdivision(sub);
        return nullptr;
    };
    if (!(sub->pool = ESSI_NewRecordPool()) || !known.Init(memoBits))
        return fail();
    SSI_NODE* grid[3][3];
    for (int i = 2; i >= 0; --i)
        for (int j = 2; j >= 0; --j) {
            SSI_NODE* n = ESSI_NewNode(box[0] + i * (box[2] - box[0]) / 2, box[1] + j * (box[3] - box[1]) / 2, sub->pool);
            if (!n)
                return fail();
            n->next = sub->nodes;
            sub->nodes = n;
            grid[i][j] = n;
            if (!EvalNode(s, n))
                return fail();
            known.AddCorner(n);
        }
    for (int q = 0; q < 4; ++q) {
        const int i = q & 1, j = q >> 1;
        if (!(quads[q] = ESSI_NewPatch(grid[i][j], grid[i][j + 1], grid[i + 1][j], grid[i + 1][j + 1], sub->pool)))
            return fail();
    }
    return sub;
}

// The bound the on-demand subdivision prunes with.
SSI_ENCLOSURE gEnclosure = nullptr;

} // namespace

namespace ssi {

int Enclosure(const SURFACE* s, const double* uv, double* box, double* grow)
{
    return gEnclosure ? gEnclosure(s, uv, box, grow) : ESSI_PatchEnclosure(s, uv, box, grow);
}

bool EnclosureIsPlain() { return !gEnclosure; }

bool Stray(const SURFACE* s, const double* uv, PatchStray* k, double* box, double* grow)
{
    return !gEnclosure && ESSI_PatchStray(s, uv, k, box, grow);
}

int ExaminePatch(const SURFACE* s, SSI_SUBDIV* sub, SubdivNodes& known, SSI_PATCH* p, long& examined,
                 SSI_PATCH** half)
{
    if (examined > kSubdivHardCap)
        return -1;
    // Past the first cap the edge test no longer splits: an edge tolerance
    // just above the patch's longest edge keeps the normal test running.
    double e = sub->tolEdge;
    if (examined > kSubdivEdgeCap)
        e = std::max(sub->tolEdge, MaxEdge(p) * (1.0 + 1e-9) + 1e-300);
    ++examined;
    // A patch with an edge over the tolerance is split whatever its centre:
    // the centre is then not evaluated (a later split that needs the point
    // evaluates it there, to the same value).
    double edges[4];
    int dir = EdgeSplit(p, e, edges);
    const bool evaluated = dir < 0;
    SSI_NODE centre{};
    centre.u = 0.5 * (p->c[0]->u + p->c[3]->u);
    centre.v = 0.5 * (p->c[0]->v + p->c[3]->v);
    if (evaluated && !EvalNode(s, &centre))
        return -1;
    if (evaluated && AcceptPatch(centre.n, &dir, sub->tolPlane, sub->tolNormal, e, centre.p, p, edges))
        return 1;
    SSI_PATCH* split = known.Split(s, sub, p, dir, evaluated ? &centre : nullptr);
    if (!split)
        return -1;
    *half = split;
    return 0;
}

} // namespace ssi

int ESSI_Subdivide(const SURFACE* s, const double* box, double planeTol, double normalTol, double edgeTol,
                   SSI_SUBDIV** out)
{
    SubdivNodes known;
    SSI_PATCH* quads[4];
    SSI_SUBDIV* sub = StartSubdivision(s, box, planeTol, normalTol, edgeTol, out, known, SubdivNodes::kSlotBits, quads);
    if (!sub)
        return 0;
    // The accepted patches in order, for the patch index.
    IndexItem* items = nullptr;
    int accepted = 0, room = 0;
    // Nodes and patches, those of the work chain too, live in the pool and
    // go with the subdivision.
    auto fail = [&]() {
        ESSI_FreeSubdivision(sub);
        QV_MemFree(items);
        return 0;
    };
    // The work chain: quadrant 0 first.
    SSI_PATCH* work = nullptr;
    for (int q = 3; q >= 0; --q) {
        quads[q]->next = work;
        work = quads[q];
    }
    long examined = 0;
    while (work) {
        SSI_PATCH* p = work;
        SSI_PATCH* half = nullptr;
        const int verdict = ExaminePatch(s, sub, known, p, examined, &half);
        if (verdict < 0)
            return fail();
        if (verdict == 1) {
            if (accepted == room) {
                room = std::max(2 * room, 1024);
                auto* grown = static_cast<IndexItem*>(QV_MemAlloc(sizeof(IndexItem) * room));
                if (!grown)
                    return fail();
                if (accepted > 0)
                    std::memcpy(static_cast<void*>(grown), items, sizeof(IndexItem) * accepted);
                QV_MemFree(items);
                items = grown;
            }
            std::memcpy(items[accepted].box, p->box, sizeof p->box);
            items[accepted++].patch = p;
            work = p->next;
            p->next = sub->patches;
            sub->patches = p;
            continue;
        }
        work = half; // the new half, then the shrunk old one
    }
    sub->index = IndexItems(items, accepted);
    items = nullptr;
    if (!sub->index)
        return fail();
    // The 3D box is the root's box: the union of the patch boxes.
    if (sub->index->root >= 0)
        std::memcpy(sub->box, sub->index->nodes[sub->index->root].box, sizeof sub->box);
    *out = sub;
    return 1;
}

void ESSI_SetEnclosureForTests(SSI_ENCLOSURE f) { gEnclosure = f; }

int ESSI_SubdivideOnDemand(const SURFACE* s, const double* box, double planeTol, double normalTol, double edgeTol,
                           SSI_SUBDIV** out)
{
    // The grid's memo serves only the grid: the split tree makes its own as
    // it grows.
    SubdivNodes known;
    SSI_PATCH* quads[4];
    SSI_SUBDIV* sub = StartSubdivision(s, box, planeTol, normalTol, edgeTol, out, known, 4, quads);
    if (!sub)
        return 0;
    double bound[6], grow = 0.0;
    if (Enclosure(s, box, bound, &grow) != 1 || !(grow >= 0.0)) {
        ESSI_FreeSubdivision(sub);
        return 0;
    }
    if (!(sub->tree = ESSI_NewSplitTree(sub->pool)) || !(sub->tree->pool = ESSI_NewRecordPool())) {
        ESSI_FreeSubdivision(sub);
        return 0;
    }
    static std::atomic<unsigned long> serials{0};
    sub->tree->serial = ++serials;
    SSI_SPLITNODE* n = ESSI_NewSplitNode(sub->tree->pool, 4);
    if (!n) {
        ESSI_FreeSubdivision(sub);
        return 0;
    }
    for (int q = 0; q < 4; ++q) {
        n[q].patch = quads[q];
        sub->tree->quadrant[q] = &n[q];
    }
    // The whole bound, grown, holds every patch box: it stands for the box of
    // the patches, which are not all made.
    for (int i = 0; i < 3; ++i) {
        sub->box[i] = bound[i] - grow;
        sub->box[i + 3] = bound[i + 3] + grow;
    }
    *out = sub;
    return 1;
}
