// The layers as the program holds them: the layer bar's operations, the layer
// command's modes, the tab strip and the layer dialogs, driven in-process on
// the offscreen platform.
#include "ViewInput.h"

#include "app/DlgLayer.h"
#include "app/KorvelIds.h"
#include "app/LayerBarWnd.h"
#include "app/LayerManageCmd.h"
#include "app/LayerTab.h"
#include "framework/db/DbCurve.h"
#include "framework/looker/AppSlots.h"
#include "framework/looker/Looker.h"
#include "framework/panora/DesignCentral.h"
#include "framework/relayon/Action.h"
#include "framework/relayon/DBase.h"
#include "framework/relayon/Relayon.h"
#include "framework/relayon/Selector.h"
#include "geometry/shapes2d/GeLine.h"
#include "geometry/shapes2d/Layer.h"
#include "platform/ui/QtDC.h"
#include "platform/ui/Resources.h"

#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QListWidget>
#include <QHeaderView>
#include <QTest>
#include <QTreeWidget>

#include <cmath>
#include <string>
#include <vector>

using namespace korvel_test;

namespace {

// Fixture for the layer tests. Each test starts from a running view, through ViewInputTest's
// set-up and StartView. It keeps the frame's layer bar and the database from CDBase::Instance(),
// so a test can act through the bar and then check the database itself.
class LayerBarTest : public ViewInputTest {
protected:
    void SetUp() override
    {
        ViewInputTest::SetUp();
        StartView();
        // The bar is fetched only after StartView, from the frame that the started view belongs
        // to.
        m_bar = &Frame()->GetLayerBar();
        // Both pointers are non-owning: the bar stays with the frame and the database with CDBase.
        m_db = CDBase::Instance();
    }

    // Layers named as given (the first replaces the default layer's name).
    void MakeLayers(const std::vector<const wchar_t*>& names)
    {
        // names[0] renames layer 0 instead of adding a layer, so the database never drops to zero
        // layers here. An empty vector would index out of range, so callers pass at least one
        // name.
        m_db->GetLayer(0)->SetName(names[0]);
        // Later names are appended in order. names[i] lands at position i only if the database
        // held one layer beforehand, so tests that call MakeLayers again first remove layers 1 and
        // up.
        for (size_t i = 1; i < names.size(); ++i) m_db->AddLayer(new CLayer(CString(names[i])));
        // The bar takes up the new layers here. Under the start-up single-layer mode this leaves
        // only layer 0 visible, unlocked and current (see the ReloadLayers test), so tests that
        // need other layers shown set them visible afterwards.
        m_bar->ReloadLayers();
    }

    // A line entity on the layer at position index.
    CDbEntity* AddOn(int index, double y = 0)
    {
        // The line runs from (0, y) to (10, y + 1); for example, y = 2 gives (0, 2) to (10, 3).
        const double p[2] = {0, y}, q[2] = {10, y + 1};
        CDbEntity* e = new CDbCurve(new CGeLine(p, q));
        // The entity is bound to the layer's id, not its position. A later deletion that shifts
        // positions therefore leaves it on the same layer, which the CurrentOfObject test relies
        // on.
        e->SetLayerID(m_db->GetLayerIDByIndex(index));
        // AddTail appends, so entities sit in the order of the AddOn calls; the undo test compares
        // against exactly that order.
        m_db->AddTail(e);
        return e;
    }

    // One IsVisible flag per layer in database order, so the result compares directly with vectors
    // such as {1, 0, 0}.
    std::vector<int> Visible() const
    {
        std::vector<int> out;
        for (int i = 0; i < m_db->GetLayerCnt(); ++i) out.push_back(m_db->GetLayer(i)->IsVisible());
        return out;
    }

    // The bar's names are converted to std::wstring so that gtest can compare and print whole
    // vectors.
    std::vector<std::wstring> Names()
    {
        std::vector<std::wstring> out;
        for (const CString& n : m_bar->GetLayerNames()) out.emplace_back(n.GetString());
        return out;
    }

    // Replaces the selection instead of adding to it, so each command run sees exactly the listed
    // entities and nothing left over from an earlier step.
    void Select(std::initializer_list<CDbEntity*> entities)
    {
        gGetSelector()->ClearAll();
        for (CDbEntity* e : entities) gGetSelector()->Add(e);
    }

    CQvLayerBarWnd* m_bar = nullptr;
    CDBase* m_db = nullptr;
};

// AddLayer ignores its argument and picks the lowest PageN name not yet taken. With Page1 and
// Page3 present the first call gives Page2; the second gives Page4, because Page1 to Page3 are
// then all used. Each new layer is appended at the end, hidden, unlocked and of colour 0.
TEST_F(LayerBarTest, AddLayerTakesTheFirstFreePageNameAndIsInvisible)
{
    MakeLayers({L"0", L"Page1", L"Page3"});
    // The return value is the new layer's index, here one past the three existing layers.
    EXPECT_EQ(m_bar->AddLayer(L"ignored"), 3);
    EXPECT_EQ(m_db->GetLayer(3)->GetName(), CString(L"Page2"));
    EXPECT_EQ(m_db->GetLayer(3)->IsVisible(), 0);
    EXPECT_EQ(m_db->GetLayer(3)->IsLocked(), 0);
    EXPECT_EQ(m_db->GetLayer(3)->GetColor(), 0u);
    EXPECT_EQ(m_bar->AddLayer(L""), 4);
    EXPECT_EQ(m_db->GetLayer(4)->GetName(), CString(L"Page4"));
    EXPECT_EQ(Names(), (std::vector<std::wstring>{L"0", L"Page1", L"Page3", L"Page2", L"Page4"}));
}

// With single-layer mode off, changing the current layer leaves visibility alone. With it on, the
// new current layer is the only visible one, it is unlocked, and CLayer's current id follows it.
TEST_F(LayerBarTest, SingleLayerModeDecidesWhetherOtherLayersStayVisible)
{
    MakeLayers({L"A", L"B", L"C"});
    for (int i = 0; i < 3; ++i) m_db->GetLayer(i)->SetVisible();
    m_bar->SetSingleLayerMode(0);
    EXPECT_EQ(m_bar->SetCurrentLayer(1), 1);
    EXPECT_EQ(Visible(), (std::vector<int>{1, 1, 1})) << "mode off";
    // Layer 2 is locked beforehand so the check below can show that activating it clears the lock.
    m_db->GetLayer(2)->SetLock(1);
    m_bar->SetSingleLayerMode(1);
    EXPECT_EQ(m_bar->SetCurrentLayer(2), 2);
    EXPECT_EQ(Visible(), (std::vector<int>{0, 0, 1})) << "mode on";
    EXPECT_EQ(m_db->GetLayer(2)->IsLocked(), 0) << "the activated layer is unlocked";
    EXPECT_EQ(CLayer::GetCurrentLayerID(), m_db->GetLayerIDByIndex(2));
}

// The mode assertion guards the precondition that start-up leaves single-layer mode on. The reload
// must then hide layers 1 and 2, unlock layer 0 and make it current, undoing the changes made just
// before.
TEST_F(LayerBarTest, ReloadLayersAfterStartUpLeavesOnlyTheFirstLayerVisibleAndCurrent)
{
    MakeLayers({L"A", L"B", L"C"});
    for (int i = 0; i < 3; ++i) m_db->GetLayer(i)->SetVisible();
    m_db->GetLayer(0)->SetLock(1);
    ASSERT_EQ(m_bar->GetSingleLayerMode(), 1);
    m_bar->ReloadLayers();
    EXPECT_EQ(Visible(), (std::vector<int>{1, 0, 0}));
    EXPECT_EQ(m_db->GetLayer(0)->IsLocked(), 0);
    EXPECT_EQ(m_bar->GetCurLayerIndex(), 0);
}

// Each row deletes the current layer at one position and names the layer that must become current
// afterwards. The previous layer is chosen when one exists (middle gives A, last gives B);
// otherwise the next one is used (first gives B, which then sits at position 0).
TEST_F(LayerBarTest, DeletingTheCurrentLayerMakesItsNeighbourCurrent)
{
    struct Row {
        const char* name;
        int deleted;
        const wchar_t* current;
    };
    const Row rows[] = {{"first", 0, L"B"}, {"middle", 1, L"A"}, {"last", 2, L"B"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row starts again from one layer: entities go first, then every layer but layer 0 is
        // removed. RemoveLayerAt hands the layer back, so it is deleted here. MakeLayers can then
        // rebuild A, B and C at positions 0 to 2.
        m_db->DelAllEnt();
        while (m_db->GetLayerCnt() > 1) delete m_db->RemoveLayerAt(1);
        MakeLayers({L"A", L"B", L"C"});
        m_bar->SetCurrentLayer(row.deleted);
        // On success DeleteLayer returns the deleted position. Every call in this file passes 0 as
        // its second argument.
        EXPECT_EQ(m_bar->DeleteLayer(row.deleted, 0), row.deleted);
        ASSERT_EQ(m_db->GetLayerCnt(), 2);
        ASSERT_LT(m_bar->GetCurLayerIndex(), 2);
        EXPECT_EQ(m_db->GetLayer(m_bar->GetCurLayerIndex())->GetName(), CString(row.current));
        EXPECT_EQ(static_cast<int>(Names().size()), 2);
    }
}

// Deleting the only remaining layer answers -1 and leaves it in place, so the database keeps at
// least one layer.
TEST_F(LayerBarTest, TheLastLayerIsNeverDeleted)
{
    MakeLayers({L"A", L"B"});
    EXPECT_EQ(m_bar->DeleteLayer(1, 0), 1);
    EXPECT_EQ(m_bar->DeleteLayer(0, 0), -1);
    EXPECT_EQ(m_db->GetLayerCnt(), 1);
}

// RenameLayer answers -2 when another layer already has the name, -1 for a bad index and 0
// otherwise. A layer's own name, or the same name in another case, counts as no clash.
TEST_F(LayerBarTest, RenameComparesWithTheOtherLayersOnly)
{
    MakeLayers({L"Page1", L"B"});
    struct Row {
        int index;
        const wchar_t* name;
        int result;
        const wchar_t* after;  // name of layer index afterwards (for a good index)
    };
    // The rows run in order on the same two layers; the last row starts from the name Page1 that
    // the third row kept.
    const Row rows[] = {
        {0, L"B", -2, L"Page1"},      // another layer's name
        {5, L"X", -1, nullptr},       // no layer there
        {0, L"Page1", 0, L"Page1"},   // its own name
        {0, L"page1", 0, L"page1"},   // another case
    };
    for (const Row& row : rows) {
        // The name is converted with ToUtf8 because gtest messages take narrow text.
        SCOPED_TRACE(testing::Message() << row.index << " -> " << CString(row.name).ToUtf8());
        EXPECT_EQ(m_bar->RenameLayer(row.index, row.name), row.result);
        if (row.after != nullptr) {
            EXPECT_EQ(m_db->GetLayer(row.index)->GetName(), CString(row.after));
            EXPECT_EQ(Names()[static_cast<size_t>(row.index)], std::wstring(row.after));
        }
    }
}

// The bad indexes lie below zero, one past the end (2 layers) and far past the end. Every bar
// operation must answer -1 for each of them and leave the current layer, the names and the layer
// count untouched.
TEST_F(LayerBarTest, BadIndexesAnswerMinusOneAndChangeNothing)
{
    MakeLayers({L"A", L"B"});
    const int current = CLayer::GetCurrentLayerID();
    // A layer on the stack used only as the in/out argument of Get/SetLayerInfo.
    CLayer probe(CString(L"probe"));
    for (int bad : {-1, 2, 1000}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(m_bar->GetLayerInfo(bad, &probe), -1);
        EXPECT_EQ(m_bar->SetLayerInfo(bad, &probe), -1);
        EXPECT_EQ(m_bar->SetCurrentLayer(bad), -1);
        EXPECT_EQ(m_bar->RenameLayer(bad, L"Z"), -1);
        EXPECT_EQ(m_bar->DeleteLayer(bad, 0), -1);
    }
    EXPECT_EQ(CLayer::GetCurrentLayerID(), current);
    EXPECT_EQ(Names(), (std::vector<std::wstring>{L"A", L"B"}));
    EXPECT_EQ(m_db->GetLayerCnt(), 2);
}

// Deleting a layer that has entities is recorded as one undo step. Undo must put the layer back at
// its old position with its id, name, colour, lock and visibility, and put its entities back at
// their places in the list. Redo must remove both again.
TEST_F(LayerBarTest, DeletionIsOneUndoStepThatRestoresLayerAndEntitiesInPlace)
{
    MakeLayers({L"A", L"B", L"C"});
    CLayer* b = m_db->GetLayer(1);
    // Colour, lock and visibility are set away from what a new layer gets, so the check after undo
    // can tell each restored property apart.
    b->SetColor(RGB(1, 2, 3));
    b->SetLock(1);
    b->SetVisible();
    const int idB = b->GetID();
    // Entities of A and B are interleaved so that B's entities reappearing at the list's tail
    // would fail the order check.
    CDbEntity* a0 = AddOn(0, 0);
    CDbEntity* b0 = AddOn(1, 1);
    CDbEntity* a1 = AddOn(0, 2);
    CDbEntity* b1 = AddOn(1, 3);
    b0->SetColor(RGB(9, 8, 7));
    // The handle is kept so the check after undo can show that b0 comes back with the same handle.
    const std::uint32_t handleB0 = b0->GetHandle();
    CActionManager* undo = CActionManager::Instance();
    // The count is taken first so the check afterwards sees only the steps the deletion added.
    const int steps = undo->GetUndoCount();

    ASSERT_EQ(m_bar->DeleteLayer(1, 0), 1);
    EXPECT_EQ(undo->GetUndoCount(), steps + 1);
    EXPECT_EQ(m_db->GetLayerCnt(), 2);
    // Two entities remain: B's two entities left together with the layer.
    EXPECT_EQ(m_db->GetCount(), 2);
    EXPECT_EQ(Names(), (std::vector<std::wstring>{L"A", L"C"}));

    ASSERT_TRUE(undo->Undo());
    ASSERT_EQ(m_db->GetLayerCnt(), 3);
    const CLayer* back = m_db->GetLayer(1);
    EXPECT_EQ(back->GetID(), idB);
    EXPECT_EQ(back->GetName(), CString(L"B"));
    EXPECT_EQ(back->GetColor(), RGB(1, 2, 3));
    EXPECT_EQ(back->IsLocked(), 1);
    EXPECT_EQ(back->IsVisible(), 1);
    std::vector<CDbEntity*> order;
    // Entities are walked in database order, which the comparison below requires to be a0, b0, a1,
    // b1.
    for (CDbEntity* e : m_db->GetEntities()) order.push_back(e);
    EXPECT_EQ(order, (std::vector<CDbEntity*>{a0, b0, a1, b1})) << "entities back at their positions";
    EXPECT_EQ(b0->GetLayerID(), idB);
    EXPECT_EQ(b0->GetColor(), RGB(9, 8, 7));
    EXPECT_EQ(b0->GetHandle(), handleB0);
    EXPECT_EQ(Names(), (std::vector<std::wstring>{L"A", L"B", L"C"})) << "the strip follows the undo";

    ASSERT_TRUE(undo->Redo());
    EXPECT_EQ(m_db->GetLayerCnt(), 2);
    EXPECT_EQ(m_db->GetCount(), 2);
    // Redo takes B's entities out again, not only the layer.
    EXPECT_FALSE(m_db->Contains(b1));
    EXPECT_EQ(Names(), (std::vector<std::wstring>{L"A", L"C"})) << "the strip follows the redo";
}

// --- The layer command ------------------------------------------------------

class LayerCommandTest : public LayerBarTest {
protected:
    // Starts the registered layer command in the given mode and returns its answer. In these tests
    // that is 0 where the command ends at once and 1 where it stays running with a page
    // (kMoveToPicked with a selection, kEdit).
    int Run(int mode) { return gGetRelayon()->RunMainCmd(korvel::ID_LAYER_MANAGE, mode); }
    CLayerManageCmd* Cmd() const
    {
        // Yields nullptr when the command under ID_LAYER_MANAGE is not a CLayerManageCmd, which
        // the registration test checks first.
        return dynamic_cast<CLayerManageCmd*>(gGetRelayon()->GetMainCmd(korvel::ID_LAYER_MANAGE));
    }
};

TEST_F(LayerCommandTest, IsRegisteredInPlaceOfTheGenericCommand)
{
    ASSERT_NE(Cmd(), nullptr);
    // The check pins the value HostType reports for this command.
    EXPECT_EQ(Cmd()->HostType(), 1);
}

// A new-document message is answered with 1 and reloads the bar: the current layer goes back to 0
// and the strip shows layer 0's new name. A null message is answered with 0.
TEST_F(LayerCommandTest, NewDocumentMessageReloadsTheLayers)
{
    MakeLayers({L"A", L"B"});
    m_bar->SetCurrentLayer(1);
    m_db->GetLayer(0)->SetName(L"Renamed");
    QMessage message(QMessage::kNewDocument);
    EXPECT_EQ(Cmd()->OnMessage(&message), 1);
    EXPECT_EQ(m_bar->GetCurLayerIndex(), 0);
    EXPECT_EQ(Names(), (std::vector<std::wstring>{L"Renamed", L"B"}));
    EXPECT_EQ(Cmd()->OnMessage(nullptr), 0);
}

// kShowAll shows every layer and turns single-layer mode off. kShowOne hides every layer but the
// current one and turns the mode on. Both end at once with 0.
TEST_F(LayerCommandTest, ShowAllAndShowOne)
{
    MakeLayers({L"A", L"B", L"C"});
    EXPECT_EQ(Run(CLayerManageCmd::kShowAll), 0);
    EXPECT_EQ(Visible(), (std::vector<int>{1, 1, 1}));
    EXPECT_EQ(m_bar->GetSingleLayerMode(), 0);
    m_bar->SetCurrentLayer(1);
    EXPECT_EQ(Run(CLayerManageCmd::kShowOne), 0);
    EXPECT_EQ(Visible(), (std::vector<int>{0, 1, 0}));
    EXPECT_EQ(m_bar->GetSingleLayerMode(), 1);
}

// After kShowOne, a click on a tab must make that layer current and keep the single-layer rule, so
// only the clicked layer stays visible.
TEST_F(LayerCommandTest, ShowOneThenATabClickLeavesOnlyThatLayerVisible)
{
    MakeLayers({L"A", L"B", L"C"});
    Run(CLayerManageCmd::kShowAll);
    Run(CLayerManageCmd::kShowOne);
    CQvWndTab* tab = m_bar->GetTab();
    QImage image;
    tab->Render(image);  // measures the tabs
    // Each tab takes s pixels of spacing plus its measured width. With a tab height of 15, as the
    // toggle test shows, s is (15 - 1) / 2 = 7.
    const int s = (tab->GetTabHeight() - 1) / 2;
    // Tab 1 starts at kTabStart + s + width0. Adding s + 2 puts the point two pixels past tab 1's
    // spacing, inside the tab, by the layout the hit-test test checks.
    const int x = CQvWndTab::kTabStart + s + tab->GetTabWidths()[0] + s + 2;  // inside tab 1
    // y = 7 is halfway down a 15-pixel strip.
    QTest::mouseClick(tab->GetWidget(), Qt::LeftButton, Qt::NoModifier, QPoint(x, 7));
    EXPECT_EQ(m_bar->GetCurLayerIndex(), 1);
    EXPECT_EQ(Visible(), (std::vector<int>{0, 1, 0}));
}

// kHideOfObject refuses when the picked object lies on the current layer and shows
// IDS_LAYER_HIDE_CURRENT. With an object on another layer it hides that layer. With objects on two
// layers it asks for just one.
TEST_F(LayerCommandTest, HideTheObjectsLayerRefusesTheCurrentLayer)
{
    MakeLayers({L"A", L"B"});
    m_bar->SetSingleLayerMode(0);
    m_bar->SetCurrentLayer(0);
    m_db->GetLayer(1)->SetVisible();
    CDbEntity* onA = AddOn(0);
    CDbEntity* onB = AddOn(1);
    Select({onA});
    Run(CLayerManageCmd::kHideOfObject);
    // m_prompt records the messages the command shows, so the test can read the last one.
    ASSERT_FALSE(m_prompt.m_messages.empty());
    EXPECT_EQ(m_prompt.m_messages.back(), AfxLoadString(korvel::IDS_LAYER_HIDE_CURRENT));
    EXPECT_EQ(Visible(), (std::vector<int>{1, 1}));
    Select({onB});
    Run(CLayerManageCmd::kHideOfObject);
    EXPECT_EQ(Visible(), (std::vector<int>{1, 0}));
    Select({onA, onB});
    // The count is taken first so the check below requires exactly one new message.
    const size_t shown = m_prompt.m_messages.size();
    Run(CLayerManageCmd::kHideOfObject);
    ASSERT_EQ(m_prompt.m_messages.size(), shown + 1);
    EXPECT_EQ(m_prompt.m_messages.back(), AfxLoadString(korvel::IDS_LAYER_SELECT_ONE));
}

// kMoveToCurrent moves every selected object to the current layer, even when they come from
// different layers, and clears the selection. A second run, with nothing selected, only shows
// IDS_LAYER_MOVE_TO_CURRENT.
TEST_F(LayerCommandTest, MoveToCurrentTakesObjectsOfSeveralLayers)
{
    MakeLayers({L"A", L"B", L"C"});
    CDbEntity* onA = AddOn(0);
    CDbEntity* onB = AddOn(1);
    m_bar->SetCurrentLayer(2);
    Select({onA, onB});
    Run(CLayerManageCmd::kMoveToCurrent);
    EXPECT_EQ(onA->GetLayerID(), m_db->GetLayerIDByIndex(2));
    EXPECT_EQ(onB->GetLayerID(), m_db->GetLayerIDByIndex(2));
    EXPECT_EQ(gGetSelector()->GetSize(), 0);
    Run(CLayerManageCmd::kMoveToCurrent);
    EXPECT_EQ(m_prompt.m_messages.back(), AfxLoadString(korvel::IDS_LAYER_MOVE_TO_CURRENT));
}

// After B is deleted, C sits at position 1 with its id unchanged. The command must find the
// object's layer by that id and make position 1 current; a lookup by the old position 2 would be
// out of range.
TEST_F(LayerCommandTest, CurrentOfObjectFindsTheLayerByIdNotPosition)
{
    MakeLayers({L"A", L"B", L"C"});
    CDbEntity* onC = AddOn(2);
    m_bar->DeleteLayer(1, 0);  // C is now at position 1, its id unchanged
    m_bar->SetCurrentLayer(0);
    Select({onC});
    Run(CLayerManageCmd::kCurrentOfObject);
    EXPECT_EQ(m_bar->GetCurLayerIndex(), 1);
    EXPECT_EQ(m_db->GetLayer(1)->GetName(), CString(L"C"));
}

// kMoveToPicked with an empty selection answers 0, shows its message, leaves no command page open
// and does not keep the command running.
TEST_F(LayerCommandTest, MoveToPickedWithNothingSelectedEndsAndRestoresTheDefaultPage)
{
    MakeLayers({L"A", L"B"});
    gGetSelector()->ClearAll();
    EXPECT_EQ(Run(CLayerManageCmd::kMoveToPicked), 0);
    EXPECT_EQ(m_prompt.m_messages.back(), AfxLoadString(korvel::IDS_LAYER_MOVE_TO_PICKED));
    EXPECT_EQ(gGetPaneDCenter()->GetCommandPage(), nullptr);
    EXPECT_FALSE(Cmd()->IsRunning());
}

// With a selection, kMoveToPicked answers 1 and shows the picker as the command page, listing the
// layers in database order. OK moves the selection to the chosen layer, ends the command and
// clears the page.
TEST_F(LayerCommandTest, PickerOkHandsThePositionToTheCommand)
{
    MakeLayers({L"A", L"B", L"C"});
    CDbEntity* onA = AddOn(0);
    Select({onA});
    EXPECT_EQ(Run(CLayerManageCmd::kMoveToPicked), 1);
    auto* picker = dynamic_cast<CDlgLayerSel*>(Cmd()->GetCmdDlg());
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(gGetPaneDCenter()->GetCommandPage(), picker);
    ASSERT_EQ(picker->GetList().GetCount(), 3);
    EXPECT_EQ(picker->GetList().GetText(2), CString(L"C"));
    picker->GetList().SetCurSel(2);
    // IDOK is sent through WM_COMMAND, the same way the dialog's OK button sends it.
    picker->SendMessage(WM_COMMAND, IDOK, 0);
    EXPECT_EQ(onA->GetLayerID(), m_db->GetLayerIDByIndex(2));
    EXPECT_FALSE(Cmd()->IsRunning());
    EXPECT_EQ(gGetPaneDCenter()->GetCommandPage(), nullptr);
}

// --- The tab strip ------------------------------------------------------------

class LayerStripTest : public LayerBarTest {
protected:
    CQvWndTab* Tab() const { return m_bar->GetTab(); }
    // Renders into a throwaway image because the tab widths read by these tests are taken during
    // painting.
    void Measure()
    {
        QImage image;
        Tab()->Render(image);
    }
};

// Each tab's width is its name's text extent in the tab font plus 6. Tab k's hits start at x + s -
// 1, where x begins at kTabStart and grows by s + width per tab. Points left of kTabStart, or well
// past the last tab, hit nothing (-1).
TEST_F(LayerStripTest, TabWidthsAreTheFontsMeasuredWidthsAndHitTestFollowsThem)
{
    MakeLayers({L"A", L"Longer name", L"iii"});
    Measure();
    CQtDC dc;
    QImage surface(10, 10, QImage::Format_RGB32);
    // Text is measured through a DC on a small image with the strip's own tab font, so the
    // expected widths use the same font as the strip.
    CQtDC measure(&surface);
    measure.SelectObject(Tab()->GetTabFont());
    const std::vector<int>& widths = Tab()->GetTabWidths();
    ASSERT_EQ(widths.size(), 3u);
    const wchar_t* names[] = {L"A", L"Longer name", L"iii"};
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(widths[static_cast<size_t>(k)], measure.GetTextExtent(CString(names[k])).cx + 6) << k;
    const int s = (Tab()->GetTabHeight() - 1) / 2;
    int x = CQvWndTab::kTabStart;
    for (int k = 0; k < 3; ++k) {
        const int w = widths[static_cast<size_t>(k)];
        // x + s - 1 is the leftmost pixel that must still count as tab k.
        EXPECT_EQ(Tab()->HitTestTab(x + s - 1), k) << "left end of tab " << k;
        EXPECT_EQ(Tab()->HitTestTab(x + s + w / 2), k) << "middle of tab " << k;
        x += s + w;
    }
    EXPECT_EQ(Tab()->HitTestTab(CQvWndTab::kTabStart - 1), -1);
    EXPECT_EQ(Tab()->HitTestTab(x + s + 100), -1);
}

// With 10000 pixels of room all four tabs fit, so scrolling right does nothing. With 20 pixels,
// scrolling right stops once the last tab is first in view: 3 moves for 4 tabs. Scrolling left
// then returns to tab 0.
TEST_F(LayerStripTest, ScrollingRightStopsAtTheLastTabAndNotWhenAllFit)
{
    MakeLayers({L"A", L"B", L"C", L"D"});
    Measure();
    Tab()->SetTabRoom(10000);
    EXPECT_FALSE(Tab()->ScrollTabsRight()) << "all tabs fit";
    Tab()->SetTabRoom(20);
    int moves = 0;
    while (Tab()->ScrollTabsRight()) ++moves;
    EXPECT_EQ(moves, 3);
    EXPECT_EQ(Tab()->GetFirstVisibleTab(), 3);
    while (Tab()->ScrollTabsLeft()) --moves;
    EXPECT_EQ(Tab()->GetFirstVisibleTab(), 0);
}

// The strip's Add button creates Page1 (the first free name) and, unlike AddLayer, makes it
// current and visible at once. Delete removes the current layer; a second Delete is refused
// because only one layer is left.
TEST_F(LayerStripTest, AddAndDeleteButtons)
{
    MakeLayers({L"A"});
    QWidget* strip = Tab()->GetWidget();
    // Clicks land at the centre of the button's rectangle, found by integer halving of its edges.
    auto centre = [](int button) {
        const RECT r = CQvWndTab::ButtonRect(button);
        return QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    };
    QTest::mouseClick(strip, Qt::LeftButton, Qt::NoModifier, centre(CQvWndTab::kAdd));
    ASSERT_EQ(m_db->GetLayerCnt(), 2);
    EXPECT_EQ(m_db->GetLayer(1)->GetName(), CString(L"Page1"));
    EXPECT_EQ(m_bar->GetCurLayerIndex(), 1) << "made current at once";
    EXPECT_EQ(m_db->GetLayer(1)->IsVisible(), 1);
    QTest::mouseClick(strip, Qt::LeftButton, Qt::NoModifier, centre(CQvWndTab::kDelete));
    EXPECT_EQ(m_db->GetLayerCnt(), 1);
    QTest::mouseClick(strip, Qt::LeftButton, Qt::NoModifier, centre(CQvWndTab::kDelete));
    EXPECT_EQ(m_db->GetLayerCnt(), 1) << "the last layer stays";
}

// Hovering raises a button: it is painted with a white left edge and an A0A0A0 right edge, and the
// strip's tooltip becomes the button's string. Pressing sinks a button, with a dark left edge. The
// look returns to flat only when the cursor has left and the hover timer has fired.
TEST_F(LayerStripTest, HoverRaisesAndPressSinksAButtonByPixel)
{
    QWidget* strip = Tab()->GetWidget();
    const RECT r = CQvWndTab::ButtonRect(CQvWndTab::kShowAll);
    auto pixel = [this](int x, int y) {
        QImage image;
        Tab()->Render(image);
        // Masking to the low 24 bits drops alpha, so pixels compare as plain RGB values.
        return image.pixel(x, y) & 0xFFFFFFu;
    };
    const QRgb face = pixel(r.left, r.top);
    QTest::mouseMove(strip, QPoint(r.left + 5, r.top + 5));
    // A mouse-move event is also sent straight to the strip with sendEvent, so the strip receives
    // a move at that point during this call.
    QMouseEvent move(QEvent::MouseMove, QPointF(r.left + 5, r.top + 5), QPointF(strip->mapToGlobal(QPoint(r.left + 5, r.top + 5))),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(strip, &move);
    EXPECT_EQ(Tab()->GetButtonLook(CQvWndTab::kShowAll), CQvWndTab::kRaised);
    EXPECT_EQ(strip->toolTip().toStdWString(), std::wstring(AfxLoadString(korvel::IDS_LAYER_SHOW_ALL).GetString()));
    EXPECT_EQ(pixel(r.left, r.top + 5), 0xFFFFFFu) << "raised: light left edge";
    EXPECT_EQ(pixel(r.right - 1, r.top + 5), 0xA0A0A0u) << "raised: dark right edge";
    (void)face;
    const RECT sc = CQvWndTab::ButtonRect(CQvWndTab::kScrollRight);
    QTest::mousePress(strip, Qt::LeftButton, Qt::NoModifier, QPoint(sc.left + 5, sc.top + 5));
    EXPECT_EQ(Tab()->GetButtonLook(CQvWndTab::kScrollRight), CQvWndTab::kSunken);
    EXPECT_EQ(pixel(sc.left, sc.top + 5), 0xA0A0A0u) << "sunken: dark left edge";
    QTest::mouseRelease(strip, Qt::LeftButton, Qt::NoModifier, QPoint(sc.left + 5, sc.top + 5));
    // Leaving alone does not reset the look; the hover timer tick that follows clears the sunken
    // state and the hovered button.
    Tab()->CursorLeft();
    Tab()->OnTimer(CQvWndTab::kHoverTimer);
    EXPECT_EQ(Tab()->GetButtonLook(CQvWndTab::kScrollRight), CQvWndTab::kFlat);
    EXPECT_EQ(Tab()->GetHoveredButton(), -1);
}

// While ID_VIEW_PAN runs, CurCmdFlag is 1, and after UpdateCommandActions the strip's buttons are
// disabled and ignore clicks. Cancelling the command and updating again re-enables them.
TEST_F(LayerStripTest, ButtonsWorkOnlyWhileNoApplicationCommandRuns)
{
    MakeLayers({L"A"});
    gGetRelayon()->RunAppCmd(korvel::ID_VIEW_PAN, 0);
    ASSERT_EQ(gGetRelayon()->CurCmdFlag(), 1);
    Frame()->UpdateCommandActions();
    EXPECT_FALSE(Tab()->AreButtonsEnabled());
    const RECT add = CQvWndTab::ButtonRect(CQvWndTab::kAdd);
    QTest::mouseClick(Tab()->GetWidget(), Qt::LeftButton, Qt::NoModifier, QPoint(add.left + 5, add.top + 5));
    EXPECT_EQ(m_db->GetLayerCnt(), 1) << "a disabled button does nothing";
    gGetRelayon()->CancelCurCmd();
    Frame()->UpdateCommandActions();
    EXPECT_TRUE(Tab()->AreButtonsEnabled());
    QTest::mouseClick(Tab()->GetWidget(), Qt::LeftButton, Qt::NoModifier, QPoint(add.left + 5, add.top + 5));
    EXPECT_EQ(m_db->GetLayerCnt(), 2);
}

TEST_F(LayerStripTest, StoredHiddenValueCollapsesTheStripAndToggleShowsFifteenPixels)
{
    // What the frame does with a stored value of 1 once its bars exist.
    m_bar->SetTabHidden(1);
    // The stored value is set again from the strip's current visibility, the way the frame handles
    // it once its bars exist.
    m_bar->SetTabHidden(m_bar->IsTabVisible() ? 1 : 0);
    // ToggleTab collapses the strip to height 0, and the view fills the client area. A second
    // toggle brings the strip back at 15 pixels, and the view shrinks by exactly that.
    m_bar->ToggleTab();
    EXPECT_FALSE(m_bar->IsTabVisible());
    EXPECT_EQ(Tab()->GetTabHeight(), 0);
    RECT client{0, 0, 0, 0};
    // The client rectangle is read once and reused after the second toggle, so the two view
    // heights differ by exactly the strip's 15 pixels.
    m_bar->GetClientRect(&client);
    EXPECT_EQ(Tab()->GetWidget()->height(), 0);
    EXPECT_EQ(View()->GetWidget()->height(), client.bottom - client.top) << "the view takes the whole client area";
    m_bar->ToggleTab();
    EXPECT_TRUE(m_bar->IsTabVisible());
    EXPECT_EQ(Tab()->GetTabHeight(), 15);
    EXPECT_EQ(Tab()->GetWidget()->height(), 15);
    EXPECT_EQ(View()->GetWidget()->height(), client.bottom - client.top - 15);
}

// Worked cases of ScrollRangeFor: width 20000 gives -25000 to 25000; 100 and 100.9 both give -200
// to 200; 0 gives 0 to 0. lo and hi start at 1 and -1, so a call that left them unset would fail
// every row.
TEST_F(LayerStripTest, ScrollRangeFollowsThePageWidth)
{
    struct Row {
        double width;
        int min, max;
    };
    for (const Row& row : {Row{20000, -25000, 25000}, Row{100, -200, 200}, Row{100.9, -200, 200}, Row{0, 0, 0}}) {
        int lo = 1, hi = -1;
        CQvWndTab::ScrollRangeFor(row.width, &lo, &hi);
        EXPECT_EQ(lo, row.min) << row.width;
        EXPECT_EQ(hi, row.max) << row.width;
    }
    // The live bar's range only has to be symmetric about zero with a negative lower end; its size
    // depends on the page.
    int lo = 0, hi = 0;
    Tab()->GetScrollBar().GetScrollRange(&lo, &hi);
    EXPECT_LT(lo, 0) << "the bar of the running program has the page's range";
    EXPECT_EQ(hi, -lo);
}

// The scroll bar pans the view only when its position really changes. LINELEFT at the left end
// does nothing. THUMBTRACK neither pans nor moves the position. THUMBPOSITION sets the position
// and pans. LINERIGHT moves both.
TEST_F(LayerStripTest, ScrollBarPansTheViewOnlyWhenItMoves)
{
    CScrollBar& bar = Tab()->GetScrollBar();
    ASSERT_NE(bar.GetSafeHwnd(), nullptr);
    bar.SetScrollRange(-200, 200);
    CLooker* looker = gGetLooker();
    // The view box's left x is the measure of panning in this test.
    auto left = [looker] {
        BOX3<double> box;
        looker->GetViewBox3D(&box);
        return box.xmin;
    };
    bar.SetScrollPos(-200);
    const double before = left();
    bar.Notify(SB_LINELEFT, 0);
    EXPECT_DOUBLE_EQ(left(), before) << "line left at the left end";
    EXPECT_EQ(bar.GetScrollPos(), -200);

    bar.SetScrollPos(0);
    bar.Notify(SB_THUMBTRACK, 50);
    EXPECT_DOUBLE_EQ(left(), before) << "dragging the thumb";
    EXPECT_EQ(bar.GetScrollPos(), 0);
    bar.Notify(SB_THUMBPOSITION, 50);
    EXPECT_EQ(bar.GetScrollPos(), 50);
    // The thumb goes from t = 0 to p = 50, so the view must move by 50 units; fabs leaves the
    // direction unchecked.
    EXPECT_NEAR(std::fabs(left() - before), 50.0, 1e-6) << "released: panned by p - t";

    const double beforeLine = left();
    bar.Notify(SB_LINERIGHT, 0);
    EXPECT_GT(bar.GetScrollPos(), 50);
    EXPECT_NE(left(), beforeLine);
}

// The command config stores two values. After a write with the strip hidden and a read back, the
// strip is hidden again and the reserved state reads 1. The file must begin with the bytes
// 1,0,0,0,1,0,0,0: two 32-bit little-endian integers, each equal to 1.
TEST_F(LayerStripTest, CommandConfigKeepsTheTwoValues)
{
    m_bar->SetTabHidden(1);
    ASSERT_TRUE(Frame()->WriteCommandConfig(gGetRelayon()));
    m_bar->SetTabHidden(0);
    Frame()->ReadCommandConfig(gGetRelayon(), TRUE);
    EXPECT_FALSE(m_bar->IsTabVisible());
    EXPECT_EQ(m_bar->GetReservedState(), 1);
    const std::vector<unsigned char> bytes = ReadBytes(CMainFrame::CommandConfigPath().ToUtf8());
    ASSERT_GE(bytes.size(), 8u);
    EXPECT_EQ(std::vector<unsigned char>(bytes.begin(), bytes.begin() + 8),
              (std::vector<unsigned char>{1, 0, 0, 0, 1, 0, 0, 0}));
}

// The bar's names and tab count follow the database even when it is changed without the bar. A
// layer added directly shows up in Names and on the next render, and a removed one drops a tab.
// Position 2 is then past the end, so SetCurrentLayer answers -1.
TEST_F(LayerStripTest, NamesFollowTheDatabaseWhateverChangedIt)
{
    MakeLayers({L"A", L"B"});
    m_db->AddLayer(new CLayer(CString(L"C")));  // behind the bar's back
    EXPECT_EQ(Names(), (std::vector<std::wstring>{L"A", L"B", L"C"}));
    QImage image;
    Tab()->Render(image);
    EXPECT_EQ(Tab()->GetTabWidths().size(), 3u);
    // RemoveLayerAt hands the layer back, so the test deletes it.
    delete m_db->RemoveLayerAt(0);
    Tab()->Render(image);
    EXPECT_EQ(Tab()->GetTabWidths().size(), 2u);
    EXPECT_EQ(m_bar->SetCurrentLayer(2), -1);
}

// The strip's Edit Layers button starts the layer command with the manager as its command page,
// holding one row per layer. Cancel ends the command and clears the page.
TEST_F(LayerStripTest, EditLayersButtonOpensTheManagerPage)
{
    MakeLayers({L"A", L"B"});
    const RECT r = CQvWndTab::ButtonRect(CQvWndTab::kEditLayers);
    QTest::mouseClick(Tab()->GetWidget(), Qt::LeftButton, Qt::NoModifier, QPoint(r.left + 5, r.top + 5));
    auto* cmd = dynamic_cast<CLayerManageCmd*>(gGetRelayon()->GetMainCmd(korvel::ID_LAYER_MANAGE));
    ASSERT_NE(cmd, nullptr);
    EXPECT_TRUE(cmd->IsRunning());
    auto* page = dynamic_cast<CDlgLayerManager*>(cmd->GetCmdDlg());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(gGetPaneDCenter()->GetCommandPage(), page);
    EXPECT_EQ(page->GetList().GetItemCount(), 2);
    cmd->Cancel();
    EXPECT_EQ(gGetPaneDCenter()->GetCommandPage(), nullptr);
}

// --- The layer manager ------------------------------------------------------

class LayerManagerTest : public LayerCommandTest {
protected:
    // Runs the command in kEdit mode, expecting it to stay running (answer 1). The page and list
    // get fixed sizes and pending events are processed, so row and column geometry is settled
    // before any click. Returns null if the page is not a manager.
    CDlgLayerManager* Open()
    {
        EXPECT_EQ(Run(CLayerManageCmd::kEdit), 1);
        auto* page = dynamic_cast<CDlgLayerManager*>(Cmd()->GetCmdDlg());
        if (page != nullptr) {
            page->GetWidget()->resize(400, 400);
            page->GetList().GetWidget()->resize(300, 300);
            QApplication::processEvents();
        }
        return page;
    }
    // The centre of one cell: x is the column's left edge plus half the column's width, and y is
    // the middle of the row's rectangle. The point is in the list's viewport coordinates.
    QPoint Cell(CDlgLayerManager* page, int row, int column)
    {
        CQvLayerList& list = page->GetList();
        RECT r{0, 0, 0, 0};
        list.GetItemRect(row, &r);
        const int left = list.ColumnLeft(row, column);
        return QPoint(left + list.GetColumnWidth(column) / 2, (r.top + r.bottom) / 2);
    }
    void ClickCell(CDlgLayerManager* page, int row, int column)
    {
        auto* tree = qobject_cast<QTreeWidget*>(page->GetList().GetWidget());
        // Clicks go to the viewport because Cell's coordinates are relative to it.
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, Cell(page, row, column));
    }
};

// Every heading of the layer list shows whole: its column is wider than its text.
TEST_F(LayerManagerTest, HeadingsAreNotCutOff)
{
    CDlgLayerManager* page = Open();
    ASSERT_NE(page, nullptr);
    auto* tree = qobject_cast<QTreeWidget*>(page->GetList().GetWidget());
    ASSERT_NE(tree, nullptr);
    const QFontMetrics metrics(tree->header()->font());
    int headings = 0;
    for (int c = 0; c < tree->columnCount(); ++c) {
        const QString text = tree->headerItem()->text(c);
        if (text.isEmpty()) continue;
        ++headings;
        EXPECT_GT(tree->header()->sectionSize(c), metrics.horizontalAdvance(text)) << text.toStdString();
    }
    // Exactly three headings carry text; the other columns have empty headings and are skipped.
    EXPECT_EQ(headings, 3) << "current, name and count";
}

// Clicks in the lock, visibility and colour cells act at once. Locking the current layer is
// refused with a message. The current cell asks a question first: IDNO keeps the old current
// layer, IDYES makes the row current and moves the mark.
TEST_F(LayerManagerTest, CellClicksActAtOnce)
{
    MakeLayers({L"A", L"B"});
    CDlgLayerManager* page = Open();
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->GetList().GetItemCount(), 2);
    EXPECT_EQ(m_bar->GetSingleLayerMode(), 0);

    ClickCell(page, 1, CQvLayerList::kLock);
    EXPECT_EQ(m_db->GetLayer(1)->IsLocked(), 1) << "column 3 locks";
    ClickCell(page, 1, CQvLayerList::kVisible);
    EXPECT_EQ(m_db->GetLayer(1)->IsVisible(), 1) << "column 4 shows";
    // m_colours supplies the colour the next colour dialog returns. The second colour click below
    // has none queued, which the layer treats as a cancelled dialog.
    m_prompt.m_colours.push_back(RGB(10, 20, 30));
    ClickCell(page, 1, CQvLayerList::kColour);
    EXPECT_EQ(m_db->GetLayer(1)->GetColor(), RGB(10, 20, 30)) << "column 5 colour";
    ClickCell(page, 0, CQvLayerList::kColour);
    // Two colour dialogs were opened, one per colour click, though only the first returned a
    // colour.
    EXPECT_EQ(m_prompt.m_nColourDialogs, 2);
    EXPECT_EQ(m_db->GetLayer(0)->GetColor(), RGB(255, 255, 255)) << "cancelled colour keeps the colour";

    const size_t shown = m_prompt.m_messages.size();
    ClickCell(page, 0, CQvLayerList::kLock);
    ASSERT_EQ(m_prompt.m_messages.size(), shown + 1);
    EXPECT_EQ(m_prompt.m_messages.back(), AfxLoadString(korvel::IDS_LAYER_CURRENT_REFUSED));
    EXPECT_EQ(m_db->GetLayer(0)->IsLocked(), 0);

    // m_answers feeds the question that clicking the current cell asks; IDNO must leave the
    // current layer at 0.
    m_prompt.m_answers.push_back(IDNO);
    ClickCell(page, 1, CQvLayerList::kCurrent);
    EXPECT_EQ(m_bar->GetCurLayerIndex(), 0) << "answered no";
    m_prompt.m_answers.push_back(IDYES);
    ClickCell(page, 1, CQvLayerList::kCurrent);
    EXPECT_EQ(m_bar->GetCurLayerIndex(), 1) << "column 1 makes current";
    EXPECT_EQ(page->GetList().GetRow(1)->current, 1);
    EXPECT_EQ(page->GetList().GetRow(0)->current, 0);
}

// The rows rename layer 0 in order. Escape discards the typed X, so the name stays A. Enter
// commits Renamed. Entering B, another layer's name, is refused: the name stays Renamed and
// IDS_LAYER_NAME_USED is shown.
TEST_F(LayerManagerTest, InPlaceRenameCommitsOnEnterCancelsOnEscapeAndRefusesDuplicates)
{
    MakeLayers({L"A", L"B"});
    CDlgLayerManager* page = Open();
    ASSERT_NE(page, nullptr);
    struct Row {
        const char* name;
        const wchar_t* typed;
        Qt::Key key;
        const wchar_t* after;
    };
    const Row rows[] = {{"escape", L"X", Qt::Key_Escape, L"A"},
                        {"enter", L"Renamed", Qt::Key_Return, L"Renamed"},
                        {"duplicate", L"B", Qt::Key_Return, L"Renamed"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ClickCell(page, 0, CQvLayerList::kName);
        CListCellEdit* edit = page->GetList().GetEditor();
        ASSERT_NE(edit, nullptr);
        // The editor lies over the clicked cell, below the header.
        auto* tree = qobject_cast<QTreeWidget*>(page->GetList().GetWidget());
        // The cell centre is mapped from viewport to tree coordinates, because the editor's
        // geometry is relative to the tree, below its header.
        const QPoint cellCentre = tree->viewport()->mapTo(tree, Cell(page, 0, CQvLayerList::kName));
        EXPECT_TRUE(edit->GetWidget()->geometry().contains(cellCentre));
        edit->SetWindowText(row.typed);
        QTest::keyClick(edit->GetWidget(), row.key);
        QApplication::processEvents();
        EXPECT_EQ(m_db->GetLayer(0)->GetName(), CString(row.after));
    }
    EXPECT_EQ(m_prompt.m_messages.back(), AfxLoadString(korvel::IDS_LAYER_NAME_USED));

    // Typing a long name widens the editor up to the list's right edge.
    ClickCell(page, 1, CQvLayerList::kName);
    CListCellEdit* edit = page->GetList().GetEditor();
    ASSERT_NE(edit, nullptr);
    const int before = edit->GetWidget()->width();
    QTest::keyClicks(edit->GetWidget(), QStringLiteral("a rather long layer name for this narrow column"));
    EXPECT_GT(edit->GetWidget()->width(), before);
    EXPECT_LE(edit->GetWidget()->geometry().right(), page->GetList().GetWidget()->width());
    QTest::keyClick(edit->GetWidget(), Qt::Key_Escape);
}

// The manager's Add button has both an up and a down bitmap. It appends a Page1 row that is hidden
// and not current, and the bar's current layer stays at 0.
TEST_F(LayerManagerTest, AddButtonAppendsAHiddenRowThatIsNotCurrent)
{
    MakeLayers({L"A"});
    CDlgLayerManager* page = Open();
    ASSERT_NE(page, nullptr);
    CBitmapButton& add = page->GetButton(CDlgLayerManager::kAdd);
    EXPECT_TRUE(CBitmapButton::HasBitmap(add.GetUpName()));
    EXPECT_TRUE(CBitmapButton::HasBitmap(add.GetDownName()));
    QTest::mouseClick(add.GetWidget(), Qt::LeftButton);
    ASSERT_EQ(page->GetList().GetItemCount(), 2);
    EXPECT_EQ(page->GetList().GetItemText(1, CQvLayerList::kName), CString(L"Page1"));
    EXPECT_EQ(page->GetList().GetRow(1)->visible, 0);
    EXPECT_EQ(page->GetList().GetRow(1)->current, 0);
    EXPECT_EQ(m_bar->GetCurLayerIndex(), 0);
}

// With no row clicked, Delete does nothing even when the question is answered yes: both the layer
// count and the list stay at 2.
TEST_F(LayerManagerTest, DeleteWithNoRowClickedAsksThenDoesNothing)
{
    MakeLayers({L"A", L"B"});
    CDlgLayerManager* page = Open();
    ASSERT_NE(page, nullptr);
    m_prompt.m_answers.push_back(IDYES);
    page->SendMessage(WM_COMMAND, CDlgLayerManager::kDelete, 0);
    EXPECT_EQ(m_db->GetLayerCnt(), 2);
    EXPECT_EQ(page->GetList().GetItemCount(), 2);
}

// Clicking row 2's count cell picks row C, which is also the current layer. Deleting it makes B
// (now position 1) the bar's current layer. The list's current mark must follow the bar to row 1,
// and that layer must be made visible.
TEST_F(LayerManagerTest, DeletingTheCurrentRowTakesTheBarsCurrentLayer)
{
    MakeLayers({L"A", L"B", L"C"});
    m_bar->SetCurrentLayer(2);
    CDlgLayerManager* page = Open();
    ASSERT_NE(page, nullptr);
    ClickCell(page, 2, CQvLayerList::kCount);
    m_prompt.m_answers.push_back(IDYES);
    page->SendMessage(WM_COMMAND, CDlgLayerManager::kDelete, 0);
    ASSERT_EQ(page->GetList().GetItemCount(), 2);
    EXPECT_EQ(m_bar->GetCurLayerIndex(), 1);
    EXPECT_EQ(page->GetList().GetRow(1)->current, 1) << "the mark follows the bar, not row 0";
    EXPECT_EQ(page->GetList().GetRow(0)->current, 0);
    EXPECT_EQ(page->GetList().GetRow(1)->visible, 1) << "the new current layer was made visible";
}

// Undo sent to the view as ID_EDIT_UNDO must refresh the open manager as well: B comes back at row
// 1 with its one entity counted, and the strip shows three tabs again.
TEST_F(LayerManagerTest, UndoOfADeletionShowsInTheOpenManagerAndTheStrip)
{
    MakeLayers({L"A", L"B", L"C"});
    AddOn(1);
    CDlgLayerManager* page = Open();
    ASSERT_NE(page, nullptr);
    ClickCell(page, 1, CQvLayerList::kCount);
    m_prompt.m_answers.push_back(IDYES);
    page->SendMessage(WM_COMMAND, CDlgLayerManager::kDelete, 0);
    ASSERT_EQ(page->GetList().GetItemCount(), 2);
    View()->SendMessage(WM_COMMAND, ID_EDIT_UNDO, 0);
    ASSERT_EQ(page->GetList().GetItemCount(), 3);
    EXPECT_EQ(page->GetList().GetItemText(1, CQvLayerList::kName), CString(L"B"));
    EXPECT_EQ(page->GetList().GetItemText(1, CQvLayerList::kCount), CString(L"1"));
    QImage image;
    m_bar->GetTab()->Render(image);
    EXPECT_EQ(m_bar->GetTab()->GetTabWidths().size(), 3u);
}

// Closing the manager sets single-layer mode from the number of visible layers: two visible turn
// it off (0), and only one visible turns it on (1).
TEST_F(LayerManagerTest, ClosingSetsSingleLayerModeFromTheVisibleLayers)
{
    struct Row {
        const char* name;
        int visibleSecond;
        int mode;
    };
    for (const Row& row : {Row{"two visible", 1, 0}, Row{"one visible", 0, 1}}) {
        SCOPED_TRACE(row.name);
        MakeLayers({L"A", L"B"});
        CDlgLayerManager* page = Open();
        ASSERT_NE(page, nullptr);
        // Visibility is changed straight in the database while the page is open, so the close must
        // read the database state.
        if (row.visibleSecond) m_db->GetLayer(1)->SetVisible();
        else m_db->GetLayer(1)->SetInVisible();
        page->SendMessage(WM_COMMAND, CDlgLayerManager::kClose, 0);
        EXPECT_EQ(m_bar->GetSingleLayerMode(), row.mode);
        EXPECT_FALSE(Cmd()->IsRunning());
        while (m_db->GetLayerCnt() > 1) delete m_db->RemoveLayerAt(1);
    }
}

}  // namespace
