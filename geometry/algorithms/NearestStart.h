// Greedy nearest-start orders (curve sorting, path groups): the start points of the
// items still to place, searched from a reference point, with removal. A k-d tree split at
// medians; a search answers exactly what a plain scan of the remaining items answers: the
// smallest distance below the far limit, computed as the caller computes it (Dist), the
// lowest item on equal distances. Items starting at the very same point share one record
// (their lowest remaining item answers for all), so that many equal starts do not make
// every search visit each of them.
//
// Dim is 2 or 3: the points are Dim doubles each. Dist(query, start) must be a distance
// whose square is within rounding of the sum of the squared coordinate differences (the
// Euclidean distance, however computed): the search prunes by squares with a margin.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

namespace geosort {

template <int Dim, class Dist>
class NearestStartTree {
public:
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

    // starts[i] of items 0..count-1; only finite points are searched. Nothing at or beyond
    // far is taken, except with far infinite, where an infinite distance is taken too (as a
    // plain scan that starts from "none" takes it).
    NearestStartTree(const std::vector<const double*>& starts, double far, Dist dist = Dist())
        : far_(far), dist_(dist), slotOf_(starts.size(), kNone), removed_(starts.size(), 0)
    {
        members_.reserve(starts.size());
        for (std::size_t i = 0; i < starts.size(); ++i)
            if (Finite(starts[i])) members_.push_back(i);
        left_ = members_.size();
        if (members_.empty()) return;
        std::sort(members_.begin(), members_.end(), [&](std::size_t a, std::size_t b) {
            const double *p = starts[a], *q = starts[b];
            for (int c = 0; c < Dim; ++c)
                if (p[c] != q[c]) return p[c] < q[c];
            return a < b;
        });
        for (std::size_t k = 0; k < members_.size(); ++k) {
            const double* p = starts[members_[k]];
            if (k == 0 || !Same(p, recs_.back().at)) {
                Rec r{};
                std::copy(p, p + Dim, r.at);
                r.first = k, r.last = k + 1, r.front = k;
                recs_.push_back(r);
            } else {
                recs_.back().last = k + 1;
            }
        }
        nodes_.reserve(2 * recs_.size() / kLeaf + 2);
        Build(kNone, 0, recs_.size());
        leafOf_.resize(recs_.size());
        for (std::size_t n = 0; n < nodes_.size(); ++n)
            if (nodes_[n].left == kNone)
                for (std::size_t k = nodes_[n].begin; k < nodes_[n].end; ++k) leafOf_[k] = n;
        for (std::size_t k = 0; k < recs_.size(); ++k)
            for (std::size_t m = recs_[k].first; m < recs_[k].last; ++m) slotOf_[members_[m]] = k;
    }

    // Items not yet removed (finite ones only).
    std::size_t Left() const { return left_; }

    void Remove(std::size_t i)
    {
        const std::size_t k = slotOf_[i];
        if (k == kNone || removed_[i]) return;
        removed_[i] = 1;
        --left_;
        Rec& rec = recs_[k];
        while (rec.front < rec.last && removed_[members_[rec.front]]) ++rec.front;
        if (rec.front < rec.last) return;  // the point still starts an item
        // Boxes shrink to the points left: searches from the emptied part of the space
        // then skip the boxes early.
        std::size_t n = leafOf_[k];
        Node& leaf = nodes_[n];
        --leaf.alive;
        Reset(leaf);
        for (std::size_t j = leaf.begin; j < leaf.end; ++j)
            if (recs_[j].front < recs_[j].last) Widen(leaf, recs_[j].at, recs_[j].at);
        for (n = leaf.parent; n != kNone; n = nodes_[n].parent) {
            Node& node = nodes_[n];
            --node.alive;
            Reset(node);
            for (const std::size_t c : {node.left, node.right})
                if (nodes_[c].alive) Widen(node, nodes_[c].lo, nodes_[c].hi);
        }
    }

    // The lowest finite item not yet removed (kNone when none is left).
    std::size_t First()
    {
        while (first_ < slotOf_.size() && (slotOf_[first_] == kNone || removed_[first_])) ++first_;
        return first_ < slotOf_.size() ? first_ : kNone;
    }

    struct Found {
        double gap;
        std::size_t item = kNone;
    };
    // The nearest start to p; none (item kNone, gap far) for a p that is not finite.
    Found Nearest(const double* p) const
    {
        Found best{far_, kNone};
        if (!nodes_.empty() && Finite(p)) Search(0, p, BoxSquare(0, p), best);
        return best;
    }

private:
    static constexpr std::size_t kLeaf = 8;
    struct Rec {
        double at[Dim];
        std::size_t first, last, front;  // its items in members_; front: the lowest remaining
    };
    struct Node {
        double lo[Dim], hi[Dim];
        std::size_t begin, end;  // recs_ range
        std::size_t parent, left, right;
        std::size_t alive;
    };

    static bool Finite(const double* p)
    {
        for (int c = 0; c < Dim; ++c)
            if (!std::isfinite(p[c])) return false;
        return true;
    }
    static bool Same(const double* p, const double* q)
    {
        for (int c = 0; c < Dim; ++c)
            if (p[c] != q[c]) return false;
        return true;
    }
    static void Reset(Node& node)
    {
        for (int c = 0; c < Dim; ++c) node.lo[c] = HUGE_VAL, node.hi[c] = -HUGE_VAL;
    }
    static void Widen(Node& node, const double* lo, const double* hi)
    {
        for (int a = 0; a < Dim; ++a) {
            node.lo[a] = std::min(node.lo[a], lo[a]);
            node.hi[a] = std::max(node.hi[a], hi[a]);
        }
    }

    std::size_t Build(std::size_t parent, std::size_t begin, std::size_t end)
    {
        const std::size_t n = nodes_.size();
        Node node{};
        node.begin = begin, node.end = end, node.parent = parent, node.left = node.right = kNone;
        node.alive = end - begin;
        nodes_.push_back(node);
        Reset(nodes_[n]);
        for (std::size_t k = begin; k < end; ++k) Widen(nodes_[n], recs_[k].at, recs_[k].at);
        if (end - begin <= kLeaf) return n;
        // The widest axis; the first of equal widths.
        int axis = 0;
        for (int c = 1; c < Dim; ++c)
            if (nodes_[n].hi[c] - nodes_[n].lo[c] > nodes_[n].hi[axis] - nodes_[n].lo[axis]) axis = c;
        const std::size_t mid = begin + (end - begin) / 2;
        std::nth_element(recs_.begin() + static_cast<std::ptrdiff_t>(begin), recs_.begin() + static_cast<std::ptrdiff_t>(mid),
                         recs_.begin() + static_cast<std::ptrdiff_t>(end),
                         [axis](const Rec& a, const Rec& b) { return a.at[axis] < b.at[axis]; });
        const std::size_t left = Build(n, begin, mid);
        const std::size_t right = Build(n, mid, end);
        nodes_[n].left = left;
        nodes_[n].right = right;
        return n;
    }

    // Squared distances decide which boxes and points to look at; the distance itself is
    // computed as the plain scan computes it. Differences to a box's faces never exceed
    // those to the points inside, and the margin covers the rounding of a square against
    // the rounded distance, so nothing that could win or tie is skipped.
    static constexpr double kMargin = 1.0 + 1e-9;
    static constexpr double kTiny = 1e-290;  // squares this small may have lost their precision

    double BoxSquare(std::size_t n, const double* p) const
    {
        const Node& b = nodes_[n];
        double s = 0;
        for (int c = 0; c < Dim; ++c) {
            const double d = p[c] < b.lo[c] ? b.lo[c] - p[c] : (p[c] > b.hi[c] ? p[c] - b.hi[c] : 0.0);
            s += d * d;
        }
        return s;
    }

    void Search(std::size_t n, const double* p, double square, Found& best) const
    {
        const Node& node = nodes_[n];
        if (!node.alive || square > best.gap * best.gap * kMargin + kTiny) return;
        if (node.left == kNone) {
            for (std::size_t k = node.begin; k < node.end; ++k) {
                const Rec& r = recs_[k];
                if (r.front == r.last) continue;
                double s = 0;
                for (int c = 0; c < Dim; ++c) s += (p[c] - r.at[c]) * (p[c] - r.at[c]);
                if (s > best.gap * best.gap * kMargin + kTiny) continue;
                const double d = dist_(p, r.at);
                const std::size_t item = members_[r.front];
                const bool none = best.item == kNone;
                if (d < best.gap || (d == best.gap && (none ? std::isinf(far_) : item < best.item))) {
                    best.gap = d;
                    best.item = item;
                }
            }
            return;
        }
        const double sl = BoxSquare(node.left, p), sr = BoxSquare(node.right, p);
        if (sl <= sr) {
            Search(node.left, p, sl, best);
            Search(node.right, p, sr, best);
        } else {
            Search(node.right, p, sr, best);
            Search(node.left, p, sl, best);
        }
    }

    double far_;
    Dist dist_;
    std::vector<Rec> recs_;
    std::vector<std::size_t> members_, slotOf_, leafOf_;
    std::vector<char> removed_;
    std::vector<Node> nodes_;
    std::size_t left_ = 0, first_ = 0;
};

}  // namespace geosort
