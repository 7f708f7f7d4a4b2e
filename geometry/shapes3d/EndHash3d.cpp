/*
 * Files points in a hash by cubic cells so that a query returns every point in the cells around a
 * place. Build takes the box of the finite points as the origin and the cell size, hashes each
 * point's three cell indices into a key, and groups the entries by key in m_filed through the
 * open-addressed m_runs table. Points with a non-finite coordinate go to m_loose instead. Near
 * turns the query cube into a range of cell indices and probes the table once per cell, or returns
 * everything when the range covers too many cells.
 */
#include "geometry/shapes3d/EndHash3d.h"

#include <algorithm>
#include <cmath>

namespace {

bool Finite3(const double* p) { return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]); }

// Cell indices are kept within this range so that they never overflow.
constexpr double kMaxIndex = 4.0e15;

}  // namespace

void CEndHash3d::Build(const std::vector<Entry>& entries, double cell)
{
    m_filed.clear();
    m_loose.clear();
    // With no finite point, lo stays above hi on every axis, so the origin falls back to zero
    // below.
    double lo[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL}, hi[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    for (const Entry& e : entries) {
        if (!Finite3(e.p)) continue;
        for (int a = 0; a < 3; ++a) lo[a] = std::min(lo[a], e.p[a]), hi[a] = std::max(hi[a], e.p[a]);
    }
    double extent = 0.0;
    for (int a = 0; a < 3; ++a) {
        m_origin[a] = lo[a] <= hi[a] ? lo[a] : 0.0;
        if (lo[a] <= hi[a]) extent = std::max(extent, hi[a] - lo[a]);
    }
    // For an extent of 1000 the floor is 1e-6, so a zero cell becomes 1e-6; 1e-300 keeps a single
    // point's zero extent from dividing by zero.
    const double floorCell = std::max(extent * 1e-9, 1e-300);
    m_cell = std::isfinite(cell) && cell > floorCell ? cell : floorCell;
    std::vector<Filed> keyed;
    keyed.reserve(entries.size());
    for (const Entry& e : entries) {
        if (!Finite3(e.p)) {
            m_loose.push_back(e.id);
            continue;
        }
        keyed.push_back({Key(Index(e.p[0], 0), Index(e.p[1], 1), Index(e.p[2], 2)), e.id});
    }
    // Entries grouped by key in two passes (a counting sort through the table): the
    // runs' sizes, then each entry placed at its run's next free position.
    std::size_t size = 2;
    while (size < 2 * keyed.size()) size *= 2;
    // The size is a power of two at least twice the entry count (5 entries give 16), so the table
    // stays at most half full and probing always reaches an empty slot.
    m_runs.assign(size, Run{0, 0, 0});
    std::vector<std::uint32_t> slotOf(keyed.size());
    for (std::size_t i = 0; i < keyed.size(); ++i) {
        std::size_t slot = keyed[i].key & (size - 1);
        while (m_runs[slot].count != 0 && m_runs[slot].key != keyed[i].key) slot = (slot + 1) & (size - 1);
        m_runs[slot].key = keyed[i].key;
        ++m_runs[slot].count;
        slotOf[i] = static_cast<std::uint32_t>(slot);
    }
    // Prefix sums turn each slot's count into the start of its run; empty slots take no room.
    std::uint32_t first = 0;
    for (Run& run : m_runs) {
        run.first = first;
        first += run.count;
    }
    std::vector<std::uint32_t> next(size);
    for (std::size_t s = 0; s < size; ++s) next[s] = m_runs[s].first;
    m_filed.resize(keyed.size());
    // Each entry goes to its run's next free position, so a run keeps input order.
    for (std::size_t i = 0; i < keyed.size(); ++i) m_filed[next[slotOf[i]]++] = keyed[i];
}

std::int64_t CEndHash3d::Index(double v, int axis) const
{
    // floor sends negative offsets to the lower cell: an offset of -0.5 cells gives index -1.
    const double q = std::floor((v - m_origin[axis]) / m_cell);
    if (!(q > -kMaxIndex)) return static_cast<std::int64_t>(-kMaxIndex);  // also NaN
    if (q > kMaxIndex) return static_cast<std::int64_t>(kMaxIndex);
    return static_cast<std::int64_t>(q);
}

std::uint64_t CEndHash3d::Key(std::int64_t ix, std::int64_t iy, std::int64_t iz)
{
    // Distinct cells may share a key; that only adds candidates.
    auto mix = [](std::uint64_t v) {
        v ^= v >> 31;
        v *= 0x7fb5d329728ea185ULL;
        v ^= v >> 27;
        return v;
    };
    // Each index is mixed into the next, so that neighbouring cells spread over the table.
    return mix(static_cast<std::uint64_t>(ix) * 0x9E3779B97F4A7C15ULL ^
               mix(static_cast<std::uint64_t>(iy) * 0xC2B2AE3D27D4EB4FULL ^
                   mix(static_cast<std::uint64_t>(iz) * 0x165667B19E3779F9ULL)));
}

void CEndHash3d::Near(const double* p, double r, std::vector<std::uint32_t>& out) const
{
    out.insert(out.end(), m_loose.begin(), m_loose.end());
    if (m_filed.empty() || !Finite3(p)) {
        // A non-finite query point has no cell range, so every filed entry is returned.
        if (!Finite3(p))
            for (const Filed& f : m_filed) out.push_back(f.id);
        return;
    }
    std::int64_t lo[3], hi[3];
    for (int a = 0; a < 3; ++a) {
        lo[a] = Index(p[a] - r, a);
        hi[a] = Index(p[a] + r, a);
    }
    // A radius far wider than the cells would visit too many cells: fall back to all.
    const double cells = static_cast<double>(hi[0] - lo[0] + 1) * static_cast<double>(hi[1] - lo[1] + 1) *
                         static_cast<double>(hi[2] - lo[2] + 1);
    // Past 64 cells, or more cells than entries, listing every entry costs less than probing.
    if (cells > 64.0 || cells > static_cast<double>(m_filed.size())) {
        for (const Filed& f : m_filed) out.push_back(f.id);
        return;
    }
    for (std::int64_t ix = lo[0]; ix <= hi[0]; ++ix)
        for (std::int64_t iy = lo[1]; iy <= hi[1]; ++iy)
            for (std::int64_t iz = lo[2]; iz <= hi[2]; ++iz) {
                const std::uint64_t key = Key(ix, iy, iz);
                const std::size_t mask = m_runs.size() - 1;
                // A key not in the table stops at the first empty slot.
                for (std::size_t slot = key & mask; m_runs[slot].count != 0; slot = (slot + 1) & mask) {
                    const Run& run = m_runs[slot];
                    if (run.key != key) continue;
                    for (std::uint32_t k = run.first; k < run.first + run.count; ++k) out.push_back(m_filed[k].id);
                    break;
                }
            }
}
