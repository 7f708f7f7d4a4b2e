// The march of the surface/surface intersection: every seed traced in both
// senses into walks, the two halves joined, stubs dropped, the answer's
// completeness checked and the walks emitted.
#include "toolpath/surfkernel/SurfaceIntersect.h"

#include "framework/numerak/Point3D.h"
#include "toolpath/surfkernel/MarchCompleteness.h"
#include "toolpath/surfkernel/SeedDoubts.h"
#include "toolpath/surfkernel/StubWalks.h"
#include "toolpath/surfkernel/TouchingCurve.h"

#include <algorithm>
#include <cmath>

namespace {

// Rounds of a trace at least: the round limit of a march also lets a curve
// run eight times the diagonal of the surfaces' boxes at full steps.
constexpr long kTraceRounds = 10000;

// Whether a UV box is finite and has area.
bool AreaBox(const double* box)
{
    return box && std::isfinite(box[0] + box[1] + box[2] + box[3]) && box[0] < box[2] && box[1] < box[3];
}

bool IsIsolated(const SSI_POINT& p) { return p.flag == 1 && V3D_Len(p.tan) == 0.0; }

// The state of one march: the surfaces with their opened boxes, the seeds
// left, the walks traced (newest first) and what the answer lacks.
class March {
public:
    March(SURFACE* A, SURFACE* B) : A_(A), B_(B) {}
    March(const March&) = delete;
    March& operator=(const March&) = delete;
    ~March()
    {
        ESSI_FreePointList(seeds_);
        while (walks_) {
            SSI_WALK* next = walks_->next;
            ESSI_FreeWalk(walks_);
            walks_ = next;
        }
    }
    // Opens the boxes and sets the round limit from the subdivisions' boxes;
    // takes the seeds (tangential ones first). false on failure.
    bool Start(const double* boxA, const double* boxB, const SSI_SUBDIV* subA, const SSI_SUBDIV* subB,
               SSI_POINT* seeds);
    // Traces every seed. 1, 0 on failure, -1 out of memory.
    int TraceAll();
    // Emits the walks: 1 done, kSsiIncomplete when the answer is not whole
    // (where the seed search left doubts, the walks must answer for them),
    // 0 on failure.
    int Emit(bool whole, const ssi::SeedDoubts& doubts, SSI_POINT** contacts, SSI_CURVENODE** curves);

private:
    // Traces from S into a new walk (*out): the trace's result.
    int Trace(const SSI_POINT* S, SSI_WALK** out);
    // Traces the seed S in both senses as ESSI_March does. 1, or 0 on failure.
    int TraceSeed(SSI_POINT* S);

    SURFACE* A_;
    SURFACE* B_;
    double openA_[4] = {}, openB_[4] = {};
    double r_[3] = {};
    double eps_ = 0.0;
    long limit_ = kTraceRounds;
    SSI_POINT* seeds_ = nullptr;
    SSI_WALK* walks_ = nullptr;
    bool stalled_ = false; // some trace stopped mid-face
    ssi::MarchLedger ledger_;
};

bool March::Start(const double* boxA, const double* boxB, const SSI_SUBDIV* subA, const SSI_SUBDIV* subB,
                  SSI_POINT* seeds)
{
    // Tangential seeds first: traced from the tangential point, every branch
    // through it becomes one curve.
    SSI_POINT *tangential = nullptr, *regular = nullptr;
    while (seeds) {
        SSI_POINT* s = seeds;
        seeds = ESSI_UnlinkPoint(seeds, s);
        SSI_POINT** to = s->flag == 1 ? &tangential : &regular;
        ESSI_LinkBefore(s, *to);
        *to = s;
    }
    seeds_ = ESSI_AppendList(tangential, regular);
    if (ESSI_PeriodicBox(A_, boxA, openA_) != 1 || ESSI_PeriodicBox(B_, boxB, openB_) != 1)
        return false;
    ESSI_GetTraceTolerance(r_);
    eps_ = ESSI_GetPointTol();
    double diag = 0.0;
    for (const SSI_SUBDIV* sub : {subA, subB}) {
        double d[3];
        V3D_Sub(sub->box + 3, sub->box, d);
        diag = std::max(diag, V3D_Len(d));
    }
    limit_ = static_cast<long>(std::min(1e9, std::max<double>(kTraceRounds, 8.0 * diag / r_[2])));
    return true;
}

int March::Trace(const SSI_POINT* S, SSI_WALK** out)
{
    *out = nullptr;
    SSI_WALK* w = ESSI_NewWalk(openA_, A_, B_, openB_, seeds_, S);
    if (!w)
        return -1;
    w->next = walks_;
    if (walks_)
        walks_->prev = w;
    walks_ = w;
    const int rc = ESSI_TraceFromSeed(w, limit_);
    seeds_ = w->seeds;
    w->seeds = nullptr;
    *out = w;
    stalled_ = stalled_ || rc == kTraceStalled;
    return rc;
}

int March::TraceSeed(SSI_POINT* S)
{
    double k = 0.0;
    if (ESSI_CurveCurvature(S->uvA, B_, S->tan, &k, A_, S->uvB) == 1 && k > 1e-12)
        S->step = std::min(S->step, 2.0 * std::sqrt(2.0 * r_[0] / k));
    auto traced = [](int rc) { return rc == 1 || rc == kTraceStalled || rc == -4; };
    SSI_WALK* W1 = nullptr;
    const int rc1 = Trace(S, &W1);
    if (!traced(rc1))
        return 0;
    // A sense that made no trace leaves the curve beyond the seed untraced
    // there, unless another curve passes through the seed.
    bool unanswered = rc1 == -4;
    SSI_WALK* W2 = nullptr;
    if (!IsIsolated(*S) && (W1->count < 3 || !(P3D_Dist(W1->start.p, W1->end.p) < eps_))) {
        ESSI_ReversePoint(S);
        const int rc2 = Trace(S, &W2);
        if (!traced(rc2) || ESSI_JoinWalks(W2, W1) != 1)
            return 0;
        unanswered = unanswered || rc2 == -4;
        // A seed on a box edge traced in the sense that leaves the box
        // gives a walk of the seed alone, where the other sense's curve
        // starts: that is no contact point.
        for (SSI_WALK* one : {W1, W2}) {
            const SSI_WALK* other = one == W1 ? W2 : W1;
            if (one->count == 1 && other->count >= 2) {
                one->points = nullptr; // freed with the walk
                one->count = 0;
            }
        }
    } else if (IsIsolated(*S) && !ssi::ContactShownIsolated(A_, S->uvA, B_, S->uvB, r_[2])) {
        // A contact point where the surfaces stay within the tolerance along
        // some direction answers only where a curve passes through it (it is
        // then dropped); else it stands for a touching curve not traced.
        W1->points = nullptr; // freed with the walk
        W1->count = 0;
        unanswered = true;
    }
    return !unanswered || ledger_.Unanswered(*S, W1, W2) ? 1 : 0;
}

int March::TraceAll()
{
    while (seeds_) {
        SSI_POINT* S = seeds_;
        seeds_ = ESSI_UnlinkPoint(seeds_, S);
        const int rc = TraceSeed(S);
        ESSI_FreePoint(S);
        if (rc != 1)
            return rc;
    }
    return 1;
}

int March::Emit(bool whole, const ssi::SeedDoubts& doubts, SSI_POINT** contacts, SSI_CURVENODE** curves)
{
    // A touching curve stands for two branches only where they lie within
    // the point tolerance of each other.
    bool split = false;
    for (SSI_WALK* w = walks_; w; w = w->next)
        split = !ssi::SettleTouchingWalk(w) || split;
    if (!ssi::DropStubWalks(walks_, r_[0], r_[2]))
        return 0;
    const bool missing = !ledger_.Empty() && ledger_.Missing(walks_);
    whole = whole || doubts.Answered(walks_);
    for (SSI_WALK* w = walks_; w; w = w->next)
        if (ESSI_EmitWalk(w, contacts, curves) != 1)
            return 0;
    return stalled_ || split || missing || !whole ? kSsiIncomplete : 1;
}

} // namespace

int ESSI_March(SURFACE* A, const double* boxA, SSI_SUBDIV** slotA, SURFACE* B, const double* boxB,
               SSI_SUBDIV** slotB, SSI_POINT** contacts, SSI_CURVENODE** curves)
{
    if (!A || !B || !AreaBox(boxA) || !AreaBox(boxB) || !slotA || !slotB || !contacts || !curves)
        return 0;
    SSI_POINT* seeds = nullptr;
    bool whole = true; // every seed's patch pair shown to hold no other curve
    ssi::SeedDoubts doubts;
    const int found = ESSI_FindSeeds(boxA, boxB, A, slotA, B, slotB, &seeds, &whole, &doubts);
    if (found != 1)
        return found == kSsiIncomplete ? kSsiIncomplete : 0;
    if (!seeds)
        return whole ? 1 : kSsiIncomplete;
    March march(A, B);
    if (!march.Start(boxA, boxB, *slotA, *slotB, seeds) || march.TraceAll() != 1)
        return 0;
    return march.Emit(whole, doubts, contacts, curves);
}
