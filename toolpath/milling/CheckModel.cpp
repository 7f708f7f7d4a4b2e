/*
 * Gathers check meshes under one tool and answers drop-cutter queries over them. SetTool copies or
 * grows the tool, gives every mesh its offsets, boxes and default candidate list, and takes top
 * and bottom from the union box. A query runs in two stages: marking (Mark_*) chooses each mesh's
 * candidates into the calling thread's list, and narrowing (MarkSub_*) cuts the active set down
 * from the marked one. LiftZ, ChordExcess and DefineRHeight then read the active set. An allowance
 * either grows the tool and raises the meshes, or, for models turning about X, shifts every lift
 * up by liftShift instead.
 */
#include "toolpath/milling/CheckModel.h"

#include "framework/looker/Tool.h"
#include "toolpath/contours/NcPline.h"
#include "toolpath/milling/GrownTool.h"
#include "toolpath/milling/MillConst.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

// Any axis other than 0 or 1 is taken as z; Hi below does the same.
double Lo(const BOX3<double>& b, int axis) { return axis == 0 ? b.xmin : axis == 1 ? b.ymin : b.zmin; }
double Hi(const BOX3<double>& b, int axis) { return axis == 0 ? b.xmax : axis == 1 ? b.ymax : b.zmax; }

// Only x and y are compared, so the element's z range never rejects it here.
bool MeetsXY(const BOX3<double>& e, const BOX2<double>& b, double tol)
{
    return box_detail::Overlap(e.xmin, e.xmax, b.xmin, b.xmax, tol) &&
           box_detail::Overlap(e.ymin, e.ymax, b.ymin, b.ymax, tol);
}

// Narrows one mesh's calling-thread list: active := the marked elements that pass
// keep, in marked order, visiting through an index over the marked set only those
// whose range on axis may meet [a, b].
template <class Keep>
void NarrowMesh(CCheckMesh& m, CMeshAccel& acc, int axis, double a, double b, Keep keep)
{
    // Each kind (triangle, quad, edge) is narrowed on its own; active is rewritten and marked is
    // only read.
    for (int kind = 0; kind < 3; ++kind) {
        CMeshAccel::List& l = acc.lists[kind];
        const int n = l.markedCount;
        // Small marked sets are filtered in order without an index, which gives marked order
        // directly.
        if (n < mill::SpanIndex::kMinIndexed) {
            int k = 0;
            for (int i = 0; i < n; ++i)
                if (keep(m.ElementBox(kind, l.marked[size_t(i)]))) l.active[size_t(k++)] = l.marked[size_t(i)];
            l.activeCount = k;
            continue;
        }
        mill::SpanIndex& idx = l.index[axis];
        // The index holds positions 0..n-1 in marked rather than element ids, keyed by the range
        // on axis of the element's box. It stays built until the next marking, so later narrowings
        // along the same axis reuse it.
        if (!idx.Built()) {
            l.scratch.resize(size_t(n));
            std::iota(l.scratch.begin(), l.scratch.end(), 0);
            const auto lo = [&](int pos) { return Lo(m.ElementBox(kind, l.marked[size_t(pos)]), axis); };
            const auto hi = [&](int pos) { return Hi(m.ElementBox(kind, l.marked[size_t(pos)]), axis); };
            idx.Build(l.scratch.data(), n, lo, hi);
        }
        // scratch was Build's input; from here on it collects the kept positions, in index order.
        l.scratch.clear();
        idx.Visit(a, b, [&](int pos) {
            if (keep(m.ElementBox(kind, l.marked[size_t(pos)]))) l.scratch.push_back(pos);
        });
        // Back to marked order, so the candidates are what a plain scan keeps: sorted
        // when few are kept, else set as bits over the marked positions and read back
        // in order.
        const size_t kept = l.scratch.size(), words = (size_t(n) + 63) / 64;
        // Sorting wins when few positions are kept compared with the bit words to scan. For
        // example, with n = 1000 marked there are 16 words: up to 4 kept are sorted, and 5 or more
        // go through the bits.
        if (words >= 4 * kept) {
            std::sort(l.scratch.begin(), l.scratch.end());
            for (size_t i = 0; i < kept; ++i) l.active[i] = l.marked[size_t(l.scratch[i])];
        } else {
            // bits only grows, and each word is zeroed once it is read, so it starts the next
            // narrowing all zero.
            if (l.bits.size() < words) l.bits.resize(words, 0);
            for (int pos : l.scratch) l.bits[size_t(pos) / 64] |= std::uint64_t(1) << (size_t(pos) % 64);
            size_t k = 0;
            for (size_t w = 0; w < words; ++w) {
                // word &= word - 1 clears the lowest set bit, and ctz gives that bit's position
                // within the word, so positions come out ascending.
                for (std::uint64_t word = l.bits[w]; word; word &= word - 1)
                    l.active[k++] = l.marked[w * 64 + size_t(__builtin_ctzll(word))];
                l.bits[w] = 0;
            }
        }
        l.activeCount = int(kept);
    }
}

}  // namespace

CCheckModel::CCheckModel() = default;

// The meshes share src's arrays (the CCheckMesh(src) constructor), so this copy must not outlive
// src. Null meshes are dropped, and the tool is copied rather than shared.
CCheckModel::CCheckModel(CCheckModel* src)
    : checkStep(src->checkStep), resetHeight(src->resetHeight), top(src->top), bottom(src->bottom),
      rotaryAngle(src->rotaryAngle), rotaryRadius(src->rotaryRadius), rotaryMode(src->rotaryMode),
      copyFlag(src->copyFlag), allowance(src->allowance), liftShift(src->liftShift)
{
    for (auto& m : src->meshes)
        if (m) meshes.push_back(std::make_unique<CCheckMesh>(m.get()));
    if (src->tool) tool.reset(src->tool->Copy());
}

CCheckModel::~CCheckModel() = default;

// With a positive allowance the model keeps a grown tool. Otherwise it keeps its own copy, and a
// null t leaves none. Meshes read allowance at this call, so SetAllowance must come first for it
// to count.
void CCheckModel::SetTool(CTool* t, bool index)
{
    if (t && allowance > 0)
        tool = GrownTool(t, allowance);
    else
        tool.reset(t ? t->Copy() : nullptr);
    // The tool's aid parameters are set before any mesh computes its offsets from the tool.
    if (tool) tool->SetAidParam();
    for (auto& m : meshes)
        if (m) m->SetTool(tool.get(), index);
    BOX3<double> b;
    // GetBox fails without a tool, so top and bottom then keep their old values.
    if (tool && GetBox(b)) {
        top = b.zmax;
        bottom = b.zmin;
    }
}

int CCheckModel::SetAllowance(double a, bool turnsAboutX)
{
    // A NaN, infinite or negative allowance is refused with 0 and changes nothing.
    if (!std::isfinite(a) || a < 0) return 0;
    allowance = a;
    // For a model turning about X, a move along Z would turn with the vertices; the lift shift
    // stays vertical.
    if (turnsAboutX)
        liftShift = a;
    else
        MoveModel(0, 0, a);
    return 1;
}

template <class Lift>
double CCheckModel::Shifted(double z, Lift lift)
{
    // The lift runs at z - liftShift, and a rise is carried back up by the shift. For example,
    // with shift 0.5 and z 10, the lift runs at 9.5: a result of 9.8 gives 10.3, and a result of
    // 9.5 (no rise) leaves 10.
    if (liftShift == 0) return lift(z);
    const double low = z - liftShift;
    const double lifted = lift(low);
    return lifted > low ? lifted + liftShift : z;
}

void CCheckModel::SetMillDepth(double topZ, double bottomZ)
{
    top = topZ;
    bottom = bottomZ;
}

int CCheckModel::GetBox(BOX3<double>& out)
{
    // An empty mesh list or a missing tool gives 0. If every mesh is null, out gets the empty box
    // with 1.
    if (!tool || meshes.empty()) return 0;
    BOX3<double> b;
    b.InitEmpty();
    for (auto& m : meshes)
        if (m) b.Union(m->box);
    out = b;
    return 1;
}

void CCheckModel::RotateByZAxis(double angle)
{
    // The cosine and sine are taken once for all meshes. Element boxes stay as they were until the
    // next SetTool.
    const double c = std::cos(angle), s = std::sin(angle);
    for (auto& m : meshes)
        if (m) m->RotateByZAxis(c, s);
}

int CCheckModel::RotateByXAxis(double angle)
{
    for (auto& m : meshes) {
        if (!m) break;
        // Each turn is followed by a renewal of the boxes, so later marking sees the turned
        // vertices.
        m->RotateByXAxis(angle);
        if (tool) m->RenewAfterTurn(tool.get());
    }
    // rotaryAngle is the sum of all turns about X, which DefineRHeight measures its steps against.
    rotaryAngle += angle;
    return 1;
}

int CCheckModel::MoveModel(double dx, double dy, double dz)
{
    for (auto& m : meshes) {
        if (!m) break;
        // Only vertices move (MoveCheck), so element boxes keep their old place until the next
        // SetTool.
        m->MoveCheck(dx, dy, dz);
    }
    return 1;
}

void CCheckModel::InitAccel(int n)
{
    // GetAccel picks the list by OpenMP thread, so each worker then marks and lifts in its own
    // list.
    for (auto& m : meshes)
        if (m) m->InitAccel(n);
}

void CCheckModel::ClearAccel()
{
    for (auto& m : meshes)
        if (m) m->ClearAccel();
}

void CCheckModel::ClearMesh() { meshes.clear(); }

void CCheckModel::AddMesh(CCheckMesh* mesh)
{
    // The model takes ownership of mesh; a null one is ignored.
    if (mesh) meshes.emplace_back(mesh);
}

int CCheckModel::LiftZ(CNcPoint& p)
{
    // p.z is lowered by the shift inside the lambda, and each mesh lifts from the height left by
    // the ones before. A mesh whose box top lies under that height is skipped, since it cannot
    // raise it.
    p.z = Shifted(p.z, [&](double z) {
        p.z = z;
        for (auto& m : meshes)
            if (m && m->GetAccel() && !(m->box.zmax < p.z)) m->LiftZ(tool.get(), p);
        return p.z;
    });
    return 1;
}

int CCheckModel::LiftZ(double* p)
{
    p[2] = Shifted(p[2], [&](double z) {
        p[2] = z;
        for (auto& m : meshes)
            if (m && m->GetAccel() && !(m->box.zmax < p[2])) m->LiftZ(tool.get(), p);
        return p[2];
    });
    return 1;
}

double CCheckModel::ChordExcess(const double* a, const double* b, double floor, double* tAt)
{
    // Each mesh gets max(floor, best) as its floor, so elements that cannot beat the best so far
    // are not searched. *tAt keeps the parameter from the mesh that gave the best.
    double best = mill::kNoHeight;
    *tAt = 0;
    // The excess over the chord is the same with both ends lowered by the lift shift.
    const double lowA[3] = {a[0], a[1], a[2] - liftShift}, lowB[3] = {b[0], b[1], b[2] - liftShift};
    for (auto& m : meshes) {
        if (!m || !m->GetAccel() || !tool) continue;
        double t = 0;
        const double e = m->ChordExcess(tool.get(), lowA, lowB, std::max(floor, best), &t);
        if (e > best) best = e, *tAt = t;
    }
    return best;
}

int CCheckModel::ProjectPoint(double x, double y, double& z)
{
    int raised = 0;
    // z carries over from mesh to mesh, so it ends at the highest facet of all of them. No lift
    // shift is applied here.
    for (auto& m : meshes)
        if (m && m->ProjectPoint(x, y, z)) raised = 1;
    return raised;
}

CNcPline* CCheckModel::CreateLinePath(const double* p0, const double* p1, double tol)
{
    auto s = std::make_unique<CNcPline>();
    s->Init(p0, p1, checkStep);
    // A segment at constant y goes through the iso-Y check. The returned polyline belongs to the
    // caller, and on failure it is freed here.
    const int ok = p1[1] != p0[1] ? s->VerifyMillPath(this, tol, 1) : s->IsoY_VerifyMillPath(this, tol);
    return ok ? s.release() : nullptr;
}

CCheckModel* CCheckModel::CreateSubModel(double x, CCheckModel* out)
{
    if (!out) return nullptr;
    const double r = tool ? tool->GetDia() / 2 : 0.0;
    // By the x ranges of the elements' own vertices, not their boxes: a facet's box moves
    // with its tool offset, which changes as the model turns about X, so the elements
    // whose boxes meet the interval in this turn miss some the tool reaches in another,
    // and a sub-model is turned (around-4D). The tool touches an element only within its
    // radius of it in x, in every turn.
    Mark_XIntervalEx(x - r, x + r);
    // The marking just made left active equal to marked, so each sub-mesh holds every element
    // marked for the interval. A mesh with nothing marked yields null, which AddMesh drops. This
    // overwrites the calling thread's candidates in this model.
    for (auto& m : meshes)
        if (m) out->AddMesh(m->CreateSubMesh(m->GetAccel()));
    // The sub-meshes are this model's (raised or not): with its tool go its offset terms.
    if (tool && !out->tool) {
        out->tool.reset(tool->Copy());
        out->tool->SetAidParam();
        out->allowance = allowance;
        out->liftShift = liftShift;
    }
    BOX3<double> b;
    if (out->GetBox(b)) {
        out->top = b.zmax;
        out->bottom = b.zmin;
    }
    return out;
}

void CCheckModel::CreateIsoXCurve(double x, CTypedPtrList<CObList, CGeCurve*>* list)
{
    for (auto& m : meshes)
        if (m) m->CreateIsoXCurve(x, list);
}

// The point's y is an arc length at the rotary radius: the model turns about X until
// the point's angle lies at y = 0, the point is lifted there, and y is given back as
// the arc length of the model's new angle. The element boxes are renewed for the new
// rotation before marking, so the marking sees the turned mesh.
int CCheckModel::DefineRHeight(CNcPoint& p)
{
    // The step is the target angle less the angle already turned. For example, with radius 10, y =
    // 5 and rotaryAngle 0.3, the step is 0.5 - 0.3 = 0.2.
    double step = rotaryRadius != 0 ? p.y / rotaryRadius - rotaryAngle : 0.0;
    // Steps under 0.001 are not turned, and the y given back is then the arc length of the current
    // angle.
    if (std::fabs(step) < 0.001) step = 0;
    // After the turn the point lies at y = 0, above the axis of the turn.
    p.y = 0;
    const double r = tool ? tool->GetDia() / 2 : 0.0;
    for (auto& m : meshes) {
        if (!m) break;
        if (step != 0) {
            m->RotateByXAxis(step);
            m->RenewAfterTurn(tool.get());
        }
        CMeshAccel* acc = m->GetAccel();
        if (!acc) continue;
        BOX3<double> b;
        const double low = p.z - liftShift;  // where the lift runs
        // The box spans the tool's radius around the point in x and y, and runs upward from the
        // height where the lift runs.
        b.xmin = p.x - r, b.ymin = -r, b.zmin = low, b.xmax = p.x + r, b.ymax = r, b.zmax = low;
        b.zmax = std::max(b.zmax, m->box.zmax);  // elements above the point still hold it up
        // Every element box is tested against the box, each kind in element order, and the result
        // becomes both marked and active.
        acc->ClearAll();
        for (int kind = 0; kind < 3; ++kind) {
            CMeshAccel::List& l = acc->lists[kind];
            l.scratch.clear();
            for (int i = 0; i < m->ElementCount(kind); ++i)
                if (m->ElementBox(kind, i).IsIntersect(b, mill::kMarkTol)) l.scratch.push_back(i);
            acc->SetMarked(kind, l.scratch.data(), int(l.scratch.size()));
        }
        // Each mesh lifts p.z in turn through the shift, so the final height is the highest over
        // all of them.
        p.z = Shifted(p.z, [&](double z) {
            double xyz[3] = {p.x, p.y, z};
            m->LiftZ(tool.get(), xyz);
            return xyz[2];
        });
    }
    rotaryAngle += step;
    p.y = rotaryAngle * rotaryRadius;
    return 1;
}

namespace {

// Marks in every list of acc the elements that visit(kind, f) passes to f and that pass
// keep(box), in element order, as a plain scan marks them.
template <class Visit, class Keep>
void MarkVisited(CCheckMesh& m, CMeshAccel& acc, Visit visit, Keep keep)
{
    // The visitor can hand out ids in index order, so they are sorted back to element order before
    // SetMarked, making the marked set the same as a plain scan's.
    for (int kind = 0; kind < 3; ++kind) {
        CMeshAccel::List& l = acc.lists[kind];
        l.scratch.clear();
        visit(kind, [&](int id) {
            if (keep(m.ElementBox(kind, id))) l.scratch.push_back(id);
        });
        std::sort(l.scratch.begin(), l.scratch.end());
        acc.SetMarked(kind, l.scratch.data(), int(l.scratch.size()));
    }
}

}  // namespace

template <class Keep>
void CCheckModel::MarkNear(CCheckMesh& m, int axis, double a, double b, Keep keep)
{
    // A mesh without a candidate list is not marked.
    if (CMeshAccel* acc = m.GetAccel())
        MarkVisited(m, *acc, [&](int kind, auto f) { m.VisitNear(kind, axis, a, b, f); }, keep);
}

template <class Keep>
void CCheckModel::MarkNearXY(CCheckMesh& m, const BOX2<double>& b, double tol, Keep keep)
{
    // The rectangle is widened by tol on every side, so the visited superset holds every element
    // that keep accepts with that same tol.
    if (CMeshAccel* acc = m.GetAccel())
        MarkVisited(
            m, *acc, [&](int kind, auto f) { m.VisitNearXY(kind, b.xmin - tol, b.ymin - tol, b.xmax + tol, b.ymax + tol, f); },
            keep);
}

void CCheckModel::Mark_Box3D(const BOX3<double>& b)
{
    for (auto& m : meshes) {
        if (!m || !m->GetAccel()) continue;
        // A mesh that misses the box loses all its candidates, so no marking from an earlier query
        // stays behind.
        if (!m->box.IsIntersect(b, mill::kMarkTol)) {
            m->GetAccel()->ClearAll();
            continue;
        }
        // The cell visit narrows by x and y only; keep then applies the full 3D test, z included.
        MarkNearXY(*m, BOX2<double>(b.xmin, b.ymin, b.xmax, b.ymax), mill::kMarkTol,
                   [&](const BOX3<double>& e) { return e.IsIntersect(b, mill::kMarkTol); });
    }
}

void CCheckModel::Mark_Box2D(const BOX2<double>& b)
{
    for (auto& m : meshes) {
        if (!m || !m->GetAccel()) continue;
        if (!MeetsXY(m->box, b, mill::kMarkTol)) {
            m->GetAccel()->ClearAll();
            continue;
        }
        // Height plays no part: every element over the rectangle is kept, however low or high.
        MarkNearXY(*m, b, mill::kMarkTol, [&](const BOX3<double>& e) { return MeetsXY(e, b, mill::kMarkTol); });
    }
}

void CCheckModel::Mark_IsoYLine(double y)
{
    for (auto& m : meshes) {
        if (!m || !m->GetAccel()) continue;
        // Lists are cleared first, so a mesh whose y range misses the line keeps no candidates.
        m->GetAccel()->ClearAll();
        if (!(m->box.ymin <= y && y <= m->box.ymax)) continue;
        // The ends are closed and carry no tolerance, so an element whose box ends exactly at y is
        // kept.
        MarkNear(*m, 1, y, y, [&](const BOX3<double>& e) { return e.ymin <= y && y <= e.ymax; });
    }
}

void CCheckModel::Mark_IsoXLine(double x)
{
    for (auto& m : meshes) {
        if (!m || !m->GetAccel()) continue;
        m->GetAccel()->ClearAll();
        if (!(m->box.xmin <= x && x <= m->box.xmax)) continue;
        MarkNear(*m, 0, x, x, [&](const BOX3<double>& e) { return e.xmin <= x && x <= e.xmax; });
    }
}

void CCheckModel::Mark_XInterval(double a, double b)
{
    // The interval may be given in either order.
    if (a > b) std::swap(a, b);
    for (auto& m : meshes) {
        if (!m || !m->GetAccel()) continue;
        m->GetAccel()->ClearAll();
        if (m->box.xmax < a || m->box.xmin > b) continue;
        MarkNear(*m, 0, a, b, [&](const BOX3<double>& e) { return !(e.xmax < a || e.xmin > b); });
    }
}

void CCheckModel::Mark_XIntervalEx(double a, double b)
{
    if (a > b) std::swap(a, b);
    for (auto& m : meshes) {
        if (!m || !m->GetAccel()) continue;
        CMeshAccel* acc = m->GetAccel();
        acc->ClearAll();
        if (m->box.xmax < a || m->box.xmin > b) continue;
        // An element meets the interval by the x range of its own vertices. For example, a
        // triangle with vertex x values 1, 4 and 2 spans [1, 4] and meets [3, 5].
        const auto meets = [&](const int* v, int n) {
            double lo = m->Vertex(v[0])[0], hi = lo;
            for (int k = 1; k < n; ++k) lo = std::min(lo, m->Vertex(v[k])[0]), hi = std::max(hi, m->Vertex(v[k])[0]);
            return !(hi < a || lo > b);
        };
        // A plain scan of every element: the mesh indexes order element boxes, not vertex ranges.
        for (int kind = 0; kind < 3; ++kind) {
            CMeshAccel::List& l = acc->lists[kind];
            l.scratch.clear();
            for (int i = 0; i < m->ElementCount(kind); ++i) {
                const int* v = kind == 0 ? m->Triangle(i).v : kind == 1 ? m->Quad(i).v : m->Edge(i).v;
                if (meets(v, kind == 0 ? 3 : kind == 1 ? 4 : 2)) l.scratch.push_back(i);
            }
            acc->SetMarked(kind, l.scratch.data(), int(l.scratch.size()));
        }
    }
}

// A narrowing: a missing mesh loses only its active set, and the marked set stays for the next
// narrowing.
void CCheckModel::MarkSub_Box3D(const BOX3<double>& b)
{
    for (auto& m : meshes) {
        if (!m || !m->GetAccel()) continue;
        if (!m->box.IsIntersect(b, mill::kMarkTol)) {
            m->GetAccel()->ClearActive();
            continue;
        }
        // The marked-set index is visited along x with kNarrowTol widening, and keep checks the
        // whole box with the same tolerance.
        NarrowMesh(*m, *m->GetAccel(), 0, b.xmin - mill::kNarrowTol, b.xmax + mill::kNarrowTol,
                   [&](const BOX3<double>& e) { return e.IsIntersect(b, mill::kNarrowTol); });
    }
}

void CCheckModel::MarkSub_Box2D(const BOX2<double>& b)
{
    for (auto& m : meshes) {
        if (!m || !m->GetAccel()) continue;
        if (!MeetsXY(m->box, b, mill::kMarkTol)) {
            m->GetAccel()->ClearActive();
            continue;
        }
        NarrowMesh(*m, *m->GetAccel(), 0, b.xmin - mill::kNarrowTol, b.xmax + mill::kNarrowTol,
                   [&](const BOX3<double>& e) { return MeetsXY(e, b, mill::kNarrowTol); });
    }
}

void CCheckModel::MarkSub_Interval(double a, double b, int axis)
{
    // An axis outside 0..2 leaves every list as it was.
    if (axis < 0 || axis > 2) return;
    if (a > b) std::swap(a, b);
    for (auto& m : meshes) {
        if (!m || !m->GetAccel()) continue;
        if (Hi(m->box, axis) < a || Lo(m->box, axis) > b) {
            m->GetAccel()->ClearActive();
            continue;
        }
        // The widening is applied both to the interval the index visits and to the keep test, so
        // the two agree.
        const double w = mill::kIntervalWiden;
        NarrowMesh(*m, *m->GetAccel(), axis, a - w, b + w,
                   [&](const BOX3<double>& e) { return !(Hi(e, axis) + w < a || Lo(e, axis) - w > b); });
    }
}

// Narrows the current candidates along y rather than marking afresh.
void CCheckModel::Mark_YInterval(double a, double b) { MarkSub_Interval(a, b, 1); }
