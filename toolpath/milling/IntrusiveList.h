// Helpers of the intrusive chains of the tool-centre engine (segments, curves, profile
// nodes, polylines, surfaces): the holder owns the elements through raw links and frees
// them one by one, never recursively. And the chord thinning they share.
#pragma once

#include "toolpath/surfkernel/ChordThinning.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace centre {

// Deletes every element of a chain linked through next.
template <class T>
void DeleteChain(T* head)
{
    while (head) {
        T* next = head->next;
        delete head;
        head = next;
    }
}

// Links node at the tail of a doubly linked chain.
template <class T>
void ChainAppend(T*& head, T*& tail, int& count, T* node)
{
    node->next = nullptr;
    node->prev = tail;
    if (tail)
        tail->next = node;
    else
        head = node;
    tail = node;
    ++count;
}

// Unlinks node from a doubly linked chain (the node is not freed).
template <class T>
void ChainUnlink(T*& head, T*& tail, int& count, T* node)
{
    if (node->prev)
        node->prev->next = node->next;
    else
        head = node->next;
    if (node->next)
        node->next->prev = node->prev;
    else
        tail = node->prev;
    node->prev = node->next = nullptr;
    --count;
}

// Chord thinning of n points of dim (2 or 3) doubles each by the one linear thinner
// (ChordThinning): every dropped point lies within tol of the chord that replaces it.
// The flags of the points kept; the first and last are always kept.
inline std::vector<char> ThinKeep(const double* pts, size_t n, int dim, double tol)
{
    std::vector<char> keep(n, 1);
    if (n < 3 || !(tol > 0))
        return keep;
    std::fill(keep.begin(), keep.end(), 0);
    for (int i : ThinChords(pts, int(n), dim, ChordThinRule{tol, 0.0}))
        keep[size_t(i)] = 1;
    keep.front() = keep.back() = 1;
    return keep;
}

}  // namespace centre
