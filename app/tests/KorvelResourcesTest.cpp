// The program's resources as registered at start-up.
#include "app/KorvelIds.h"
#include "app/KorvelResources.h"
#include "platform/ui/QtApp.h"
#include "platform/ui/Resources.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace {

// Each text of the string table has an id of its own: a second row under the
// same id replaces the first, and the message of one would show the other's
// text (the paste's range message once showed the missing calculator's).
TEST(KorvelResourcesTest, StringTableIdsAreUnique)
{
    const std::vector<UINT> ids = korvel::KorvelStringIds();
    ASSERT_GT(ids.size(), 50u);
    std::map<UINT, int> rows;
    for (const UINT id : ids) EXPECT_EQ(++rows[id], 1) << "string id " << id << " appears more than once";

    ASSERT_TRUE(AfxEnsureQtApplication());  // the pictures are painted at registration
    korvel::RegisterKorvelResources();
    for (const UINT id : {korvel::IDS_PASTE_OUT_OF_RANGE, korvel::IDS_IMPORT_PLACE_OUT_OF_RANGE,
                          korvel::IDS_IMPORT_SCALE_OUT_OF_RANGE})
        EXPECT_NE(AfxLoadString(id).Find(L"range"), -1) << "string id " << id;
}

}  // namespace
