/*
 * Implements the two steps of the placement check: each entity is copied and the edit applied to
 * the copy, then the copies are read back as a document would read them and deleted.
 */
#include "app/TransformCheck.h"

#include "app/KorvelDoc.h"

namespace korvel {

void CopyAndEdit(CDbEntity* entity, const std::function<void(CDbEntity&)>& edit, CObList& copies)
{
    if (entity == nullptr) return;
    CDbEntity* copy = entity->Copy();
    if (copy == nullptr) return;
    edit(*copy);
    copies.AddTail(copy);
}

bool CopiesReadBack(CObList& copies)
{
    const bool readBack = CKorvelDoc::EntitiesReadBack(copies) != FALSE;
    while (!copies.IsEmpty()) delete static_cast<CDbEntity*>(copies.RemoveHead());
    return readBack;
}

}  // namespace korvel
