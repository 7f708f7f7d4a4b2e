// Loading of owned members: an object pointer or an object list whose
// objects the reader owns (a curve entity's curve, a composite's members, a
// region's loops, a group's entities, the database's entities and layers).
#pragma once

#include "platform/core/Archive.h"
#include "platform/core/ObList.h"

namespace archive {

// Whether ob is of kind T. T is checked with dynamic_cast, as the run-time class
// records of shapes name CObject as base.
template <class T>
bool IsObjectOfKind(const CObject* ob)
{
    return dynamic_cast<const T*>(ob) != nullptr;
}

// Reads one record of an owned member of kind T: null, or the new object the
// record created. Another kind throws badClass before its object reads
// anything (its counts may ask for anything); a reference to an object read
// earlier (owned elsewhere, repeated, or the reader itself) throws badIndex.
// Nothing that came from a reference is deleted.
template <class T>
T* ReadOwnedObject(CArchive& ar)
{
    bool created = false;
    CObject* ob = ar.ReadObject(nullptr, &created, &IsObjectOfKind<T>);
    if (ob == nullptr) return nullptr;
    if (!created) AfxThrowArchiveException(CArchiveException::badIndex);
    return static_cast<T*>(ob);
}

// Reads an element count of an owned list and checks that the bytes left can
// hold that many records: every record takes at least its two-byte tag.
inline DWORD ReadListCount(CArchive& ar)
{
    const DWORD count = ar.ReadCount();
    ar.RequireCount(count, sizeof(WORD));
    return count;
}

// Reads the count and the records of an owned list one by one with
// ReadOwnedObject, so that nothing is owned twice; null entries are skipped.
// Objects taken before a throw stay in list, for its owner to delete (or the
// archive's load hold, when it owns them).
template <class T>
void LoadOwnedList(CArchive& ar, CTypedPtrList<CObList, T*>& list)
{
    DWORD count = ReadListCount(ar);
    while (count-- > 0)
        if (T* item = ReadOwnedObject<T>(ar)) list.AddTail(item);
}

}  // namespace archive
