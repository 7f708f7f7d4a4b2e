// Placement checks: whether entities would survive an edit that moves or
// scales them. A document keeps coordinates within the drawing's range only,
// and an entity carried beyond it would make the saved file unreadable; the
// check works on copies, so a refused edit leaves the entities untouched.
#pragma once

#include "framework/db/DbEntity.h"
#include "platform/core/ObList.h"

#include <functional>

namespace korvel {

// Whether copies of the entities, each changed by edit, read back as a saved
// document would read them. Entities that cannot be copied are left out.
template <class List>
bool EditKeepsEntitiesStorable(const List& entities, const std::function<void(CDbEntity&)>& edit);

// The copies of the entities after the edit (the caller owns them).
void CopyAndEdit(CDbEntity* entity, const std::function<void(CDbEntity&)>& edit, CObList& copies);
// Whether the copies read back; deletes them.
bool CopiesReadBack(CObList& copies);

template <class List>
bool EditKeepsEntitiesStorable(const List& entities, const std::function<void(CDbEntity&)>& edit)
{
    CObList copies;
    for (POSITION p = entities.GetHeadPosition(); p != nullptr;)
        CopyAndEdit(static_cast<CDbEntity*>(entities.GetNext(p)), edit, copies);
    return CopiesReadBack(copies);
}

}  // namespace korvel
