#pragma once
// Meeting patch pairs and the memo a split tree keeps of its last pair
// search, so that a repeated search with an unchanged tree copies its pairs.

#include "toolpath/surfkernel/KernelRecords.h"
#include "toolpath/surfkernel/QvArray.h"

namespace ssi {

// A meeting patch pair with the acceptance ranks of its patches (their
// places in the order the subdivisions accepted them); a patch of a split
// tree also names its node, which knows its rank once the tree is ranked.
struct MeetingPair {
    long rankA, rankB;
    const SSI_PATCH* P;
    const SSI_PATCH* Q;
    const SSI_SPLITNODE* nodeA;
    const SSI_SPLITNODE* nodeB;
};

// Whether a's memo notes its search with b at tol, as the trees are now.
bool NotesSearch(const SSI_SPLITTREE* a, const SSI_SPLITTREE* b, double tol);
// Notes in a's memo the search of a with b at tol that found pairs, keeping
// the pairs when it repeats the search noted. false when memory runs out.
bool NoteSearch(SSI_SPLITTREE* a, const SSI_SPLITTREE* b, double tol, const QvArray<MeetingPair>& pairs);

} // namespace ssi

// The search of a split tree (as the first side) with another tree (by its
// serial) at a tolerance, noted with the examinations both trees had made
// after it; while neither tree grows, a repeat finds the same pairs. They
// are kept only once a search repeats the one noted, so that a search made
// once does not copy them.
struct SSI_PAIRMEMO {
    unsigned long other;
    double tol;
    long examined, otherExamined;
    long n; // -1 while only the search is noted
    ssi::MeetingPair* pairs;
};
