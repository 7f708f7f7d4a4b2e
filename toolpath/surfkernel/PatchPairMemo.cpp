// The memo of a split tree's last pair search.
#include "toolpath/surfkernel/PatchPairMemo.h"

#include <algorithm>
#include <cstring>

using namespace ssi;

void ESSI_FreePairMemo(SSI_PAIRMEMO* memo)
{
    if (!memo)
        return;
    QV_MemFree(memo->pairs);
    QV_MemFree(memo);
}

namespace ssi {

// Whether a's memo notes its search with b at tol, as the trees are now.
bool NotesSearch(const SSI_SPLITTREE* a, const SSI_SPLITTREE* b, double tol)
{
    const SSI_PAIRMEMO* m = a->memo;
    return m && m->other == b->serial && m->tol == tol && m->examined == a->examined &&
           m->otherExamined == b->examined;
}

// Notes in a's memo the search of a with b at tol that found pairs, keeping
// the pairs when it repeats the search noted. false when memory runs out.
bool NoteSearch(SSI_SPLITTREE* a, const SSI_SPLITTREE* b, double tol, const QvArray<MeetingPair>& pairs)
{
    if (NotesSearch(a, b, tol)) {
        SSI_PAIRMEMO* m = a->memo;
        if (m->n >= 0)
            return true;
        if (!(m->pairs = static_cast<MeetingPair*>(QV_MemAlloc(sizeof(MeetingPair) * std::max(pairs.n, 1L)))))
            return false;
        if (pairs.n > 0)
            std::memcpy(static_cast<void*>(m->pairs), pairs.at, sizeof(MeetingPair) * static_cast<std::size_t>(pairs.n));
        m->n = pairs.n;
        return true;
    }
    ESSI_FreePairMemo(a->memo);
    if (!(a->memo = static_cast<SSI_PAIRMEMO*>(QV_MemAlloc(sizeof(SSI_PAIRMEMO)))))
        return false;
    *a->memo = SSI_PAIRMEMO{b->serial, tol, a->examined, b->examined, -1, nullptr};
    return true;
}

} // namespace ssi
