/*
 * Keeps live scopes as a per-thread chain: each saves the pointer it replaces and restores it on
 * destruction, so scopes must end in reverse order, and TakeDisplayPoints draws only from the
 * innermost.
 */
#include "geometry/shapes2d/DisplayBudget.h"

#include <algorithm>

namespace gecon {

namespace {
thread_local DisplayBudgetScope* t_scope = nullptr;
}  // namespace

DisplayBudgetScope::DisplayBudgetScope(std::int64_t points) : m_left(std::max<std::int64_t>(points, 0)), m_outer(t_scope)
{
    t_scope = this;
}

DisplayBudgetScope::~DisplayBudgetScope() { t_scope = m_outer; }

std::int64_t TakeDisplayPoints(std::int64_t wanted, std::int64_t least)
{
    least = std::min(least, wanted);
    if (t_scope == nullptr) return wanted;
    // Example: wanted 100, least 10 and 40 left grant 40; with 0 left they grant 10 and m_left
    // stays 0.
    const std::int64_t granted = std::max(least, std::min(wanted, t_scope->m_left));
    t_scope->m_left = std::max<std::int64_t>(0, t_scope->m_left - granted);
    return granted;
}

double CoarserDisplayTol(double tol, std::int64_t count, std::int64_t granted)
{
    if (granted <= 0 || count <= granted) return tol;
    const double ratio = static_cast<double>(count) / static_cast<double>(granted);
    return tol * ratio * ratio;
}

}  // namespace gecon
