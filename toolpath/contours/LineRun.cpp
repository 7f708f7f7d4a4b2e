// Lines of a chain that run along each other: cut where they meet and part, then taken as one.
#include "toolpath/contours/LineRun.h"

#include "toolpath/contours/BoxPairs.h"

#include <vector>

namespace smart {

namespace {

// The line sections of the chain, and the pairs whose boxes meet within tol.
struct ChainLines {
    ChainLines(CSmartCurve& chain, double tol) : m_tol(tol)
    {
        for (CSmartSect* x = chain.head; x; x = x->next) {
            LineRun g;
            if (g.Set(x, tol)) {
                runs.push_back(g);
                boxes.push_back(g.Box());
            }
        }
    }
    // Calls f(i, j) (i < j) for every such pair.
    template <class F>
    void Pairs(F&& f) const
    {
        std::vector<const double*> b;
        b.reserve(boxes.size());
        for (const auto& x : boxes)
            b.push_back(x.data());
        ForSelfBoxPairs(b, m_tol, {}, [&](int i, int j) {
            const auto [lo, hi] = std::minmax(i, j);
            f(static_cast<std::size_t>(lo), static_cast<std::size_t>(hi));
            return false;
        });
    }
    std::vector<LineRun> runs;
    std::vector<std::array<double, 4>> boxes;

private:
    double m_tol;
};

}  // namespace

bool CutAlongSameCircle(CSmartSect* a, CSmartSect* b, double tol)
{
    if (!a || !b || !a->IsSectArc() || !b->IsSectArc())
        return false;
    auto* ca = static_cast<CSmartArc*>(a);
    auto* cb = static_cast<CSmartArc*>(b);
    if (!(P2D_Dist(ca->centre, cb->centre) < tol && std::fabs(ca->radius - cb->radius) < tol))
        return false;
    // Each end e of x that lies on y: y cut there (at y's own end when e lies within tol
    // of it), x at e.
    auto endsOn = [tol](CSmartArc* x, CSmartArc* y) {
        const double len = y->GetLength();
        if (!(len > tol))
            return;
        for (double t : {0.0, 1.0}) {
            double e[2], q[2];
            x->GetPoint(t, e);
            const double s = y->GetParam(e) * len;
            if (!(s >= -tol && s <= len + tol))
                continue;
            y->GetPoint(s <= tol ? 0.0 : s >= len - tol ? 1.0 : s / len, q);
            y->AddIntPt(q);
            x->AddIntPt(e);
        }
    };
    endsOn(ca, cb);
    endsOn(cb, ca);
    return true;
}

bool CutOverlaps(CSmartCurve& chain, double tol)
{
    const ChainLines lines(chain, tol);
    bool any = false;
    lines.Pairs([&](std::size_t i, std::size_t j) { any = CutAlongEachOther(lines.runs[i], lines.runs[j], tol) || any; });
    return any;
}

void DropOverlaps(CSmartCurve& chain, double tol)
{
    const ChainLines lines(chain, tol);
    std::vector<char> gone(lines.runs.size(), 0);
    lines.Pairs([&](std::size_t i, std::size_t j) {
        const LineRun &g = lines.runs[i], &h = lines.runs[j];
        if (gone[i] || gone[j] || !AlongWholly(g, h, tol))
            return;
        if (g.u[0] * h.u[0] + g.u[1] * h.u[1] < 0)
            gone[i] = 1;
        gone[j] = 1;
    });
    for (std::size_t i = 0; i < gone.size(); ++i)
        if (gone[i]) {
            chain.RemoveSect(lines.runs[i].sect);
            delete lines.runs[i].sect;
        }
}

}  // namespace smart
