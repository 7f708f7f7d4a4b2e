// Copy, cut and paste of entities through the clipboard, and undo and redo.
#include "ViewInput.h"

#include "app/KorvelIds.h"
#include "app/PasteCmd.h"
#include "framework/db/DbCurve.h"
#include "framework/looker/QVGlobal.h"
#include "framework/relayon/Action.h"
#include "framework/relayon/DBase.h"
#include "framework/relayon/Relayon.h"
#include "framework/relayon/Selector.h"
#include "geometry/shapes2d/GeArc.h"
#include "geometry/shapes2d/GeBezier.h"
#include "geometry/shapes2d/GeLine.h"
#include "platform/core/Archive.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/CmdUI.h"
#include "platform/ui/Document.h"
#include "platform/ui/Resources.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

using namespace korvel_test;

namespace {

// An entity that may not go to the clipboard (type 10).
class NoCopyEntity : public CDbEntity {
public:
    // Only the type is overridden, and it reports kDbTypeNoCopy.
    int GetType() const override { return kDbTypeNoCopy; }
};

// Starts the view for each test, keeps the hub and the paste command registered under
// ID_EDIT_PASTE, and leaves an empty text on the clipboard.
class ClipboardEditTest : public ViewInputTest {
protected:
    void SetUp() override
    {
        ViewInputTest::SetUp();
        StartView();
        m_hub = gGetRelayon();
        // A missing paste command, or one of another class, ends SetUp.
        m_paste = dynamic_cast<CPasteCmd*>(m_hub->GetCmd(ID_EDIT_PASTE));
        ASSERT_NE(m_paste, nullptr);
        // Nothing of an earlier test on the clipboard.
        AfxSetClipboardBytes(CF_UNICODETEXT, L"", sizeof(wchar_t));
    }

    CDbCurve* AddLine(double x0, double y0, double x1, double y1)
    {
        const double a[2] = {x0, y0}, b[2] = {x1, y1};
        // The line is appended to the database but not selected.
        auto* entity = new CDbCurve(new CGeLine(a, b));
        CDBase::Instance()->AddTail(entity);
        return entity;
    }

    // The id goes to the frame as a WM_COMMAND, the way a menu choice sends it.
    void Command(UINT id) { Frame()->SendMessage(WM_COMMAND, id, 0); }

    std::vector<BYTE> Payload() const
    {
        std::vector<BYTE> bytes;
        AfxGetClipboardBytes(CQVAppSettings::kClipboardFormat, bytes);
        return bytes;
    }

    CRelayon* m_hub = nullptr;
    CPasteCmd* m_paste = nullptr;
};

// A line across pixels 200 to 400 on row 300 is clicked at its middle and then cleared by a click
// 200 pixels below it; the screen must change with the selection and return to the unselected
// image.
TEST_F(ClipboardEditTest, AClickThatSelectsOrClearsRedrawsTheView)
{
    const Position a = WorldAt(QPoint(200, 300)), b = WorldAt(QPoint(400, 300));
    AddLine(a.x, a.y, b.x, b.y);
    Repaint();
    const QImage unselected = Screen();
    Click(QPoint(300, 300));
    ASSERT_EQ(gGetSelector()->GetSize(), 1);
    // Three rounds of event processing let the repaint reach the screen before it is captured.
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    EXPECT_TRUE(Screen() != unselected) << "the selected line is drawn as selected";
    Click(QPoint(300, 500));
    ASSERT_EQ(gGetSelector()->GetSize(), 0);
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
    EXPECT_TRUE(Screen() == unselected) << "a click on nothing clears the selection from the screen";
}

TEST_F(ClipboardEditTest, CopyPutsTheSelectionBoxCentreAndTheEntitiesOnTheClipboard)
{
    CSelector* selector = gGetSelector();
    // The two crossing lines span x 10 to 50 and y 0 to 60 together, a box centred at (30, 30),
    // which is the base point the payload begins with.
    selector->Add(AddLine(10, 20, 50, 20));
    selector->Add(AddLine(30, 0, 30, 60));
    AddLine(500, 500, 600, 600);  // not selected
    const int undo = UndoCount();
    Command(ID_EDIT_COPY);
    EXPECT_EQ(UndoCount(), undo) << "copy changes nothing";
    const std::vector<BYTE> bytes = Payload();
    ASSERT_FALSE(bytes.empty());

    double base[2] = {0, 0};
    CTypedPtrList<CObList, CDbEntity*> read;
    // The payload is read back through the document's reader, and the loop below frees the
    // entities read.
    ASSERT_TRUE(CKorvelDoc::ReadClipboardPayload(bytes, base, read));
    EXPECT_DOUBLE_EQ(base[0], 30.0);
    EXPECT_DOUBLE_EQ(base[1], 30.0);
    ASSERT_EQ(read.GetCount(), 2);
    EXPECT_DOUBLE_EQ(BoxOf(read.GetHead()).xmax, 50.0);
    EXPECT_DOUBLE_EQ(BoxOf(read.GetTail()).ymax, 60.0);
    while (!read.IsEmpty()) delete read.RemoveHead();
    // The database still holds all three lines after the copy.
    EXPECT_EQ(CDBase::Instance()->GetCount(), 3);
}

TEST_F(ClipboardEditTest, TwoPastesGiveTwoSetsWithFreshHandlesOnTheCurrentLayerAsTwoUndoSteps)
{
    // The copied line's box, 0 to 20 by 0 to 10, is centred at (10, 5), the base point each paste
    // shows.
    CDbCurve* original = AddLine(0, 0, 20, 10);
    gGetSelector()->Add(original);
    Command(ID_EDIT_COPY);
    auto* layer = new CLayer(CString(L"second"));
    layer->SetColor(RGB(0, 0, 255));
    CDBase::Instance()->AddLayer(layer);
    CLayer::SetCurrentLayerID(layer->GetID());
    const int undo = UndoCount();

    std::vector<std::uint32_t> handles{original->GetHandle()};
    for (const QPoint at : {QPoint(300, 300), QPoint(500, 200)}) {
        Command(ID_EDIT_PASTE);
        ASSERT_EQ(m_hub->GetCurCmd(), m_paste);
        EXPECT_EQ(m_paste->GetBasePoint().x, 10.0);
        EXPECT_EQ(m_paste->GetBasePoint().y, 5.0);
        // The pointer moves to a point 7 pixels off and then onto the target before the press and
        // release.
        Move(at - QPoint(7, 7));
        Move(at);
        Press(at);
        Release(at);
        EXPECT_EQ(m_hub->GetCurCmd(), nullptr);
        CDbEntity* pasted = Entities().back();
        const Position p = WorldAt(at);
        const BOX2<double> box = BoxOf(pasted);
        EXPECT_NEAR((box.xmin + box.xmax) / 2, p.x, 1e-9) << "the copied box's centre lands on the click";
        EXPECT_NEAR((box.ymin + box.ymax) / 2, p.y, 1e-9);
        EXPECT_EQ(pasted->GetLayerID(), layer->GetID());
        EXPECT_FALSE(pasted->IsSelected());
        // Each pasted handle must differ from the original's and from every earlier paste's.
        for (std::uint32_t h : handles) EXPECT_NE(pasted->GetHandle(), h);
        handles.push_back(pasted->GetHandle());
    }
    // The original plus two pastes, each paste one undo step.
    EXPECT_EQ(CDBase::Instance()->GetCount(), 3);
    EXPECT_EQ(UndoCount(), undo + 2);
}

TEST_F(ClipboardEditTest, TypedPointPutsTheBasePointThere)
{
    gGetSelector()->Add(AddLine(0, 0, 40, 20));
    Command(ID_EDIT_COPY);
    Command(ID_EDIT_PASTE);
    double p[2] = {-100.0, 250.5};
    // The line's centre (20, 10) moves to (-100, 250.5), a shift of (-120, 240.5), so xmin is -120
    // and ymax 20 + 240.5 = 260.5.
    EXPECT_EQ(m_hub->OnKeyInP2D(p), 1);
    const BOX2<double> box = BoxOf(Entities().back());
    EXPECT_DOUBLE_EQ(box.xmin, -120.0);
    EXPECT_DOUBLE_EQ(box.ymax, 260.5);
}

// Found by fuzzing the paste: objects near the edge of the drawing's range
// placed further out were pasted, and the document saved with them did not
// read back. Such a point is reported and the paste waits for another.
TEST_F(ClipboardEditTest, PointThatCarriesTheObjectsBeyondTheRangeIsRefused)
{
    gGetSelector()->Add(AddLine(1e9 - 40, 0, 1e9, 20));
    Command(ID_EDIT_COPY);
    Command(ID_EDIT_PASTE);
    // Earlier prompts are dropped, so only this paste's messages are compared.
    m_prompt.m_messages.clear();
    // The shift is (20, 0), which would take the box's xmax to 1e9 + 20.
    double beyond[2] = {1e9, 10.0};  // the base point is the box's centre (1e9 - 20, 10)
    EXPECT_EQ(m_hub->OnKeyInP2D(beyond), 1);
    EXPECT_EQ(m_prompt.m_messages, std::vector<CString>{AfxLoadString(korvel::IDS_PASTE_OUT_OF_RANGE)});
    EXPECT_EQ(CDBase::Instance()->GetCount(), 1) << "nothing pasted";
    EXPECT_EQ(m_hub->GetCurCmd(), m_paste) << "the paste waits for another point";
    // The shift here is (0, -50), so the pasted box keeps xmax 1e9 and its ymin becomes -50.
    double inside[2] = {1e9 - 20, 10.0 - 50.0};
    EXPECT_EQ(m_hub->OnKeyInP2D(inside), 1);
    ASSERT_EQ(CDBase::Instance()->GetCount(), 2);
    const BOX2<double> box = BoxOf(Entities().back());
    EXPECT_DOUBLE_EQ(box.xmax, 1e9);
    EXPECT_DOUBLE_EQ(box.ymin, -50.0);
}

// Curves whose defining points lie outside the box they draw: an arc's
// centre, a Bezier's control points. The paste refuses a point that carries
// those beyond the drawing's range though the drawn box stays inside it, and
// takes one that keeps them inside.
TEST_F(ClipboardEditTest, PointThatCarriesDefiningPointsBeyondTheRangeIsRefused)
{
    const struct {
        const char* name;
        std::function<CGeCurve*()> make;
        double beyond[2];
        double inside[2];
    } rows[] = {
        {"arc whose centre lies 9e8 below it",
         [] {
             auto* arc = new CGeArc;
             const double c[2] = {0.0, -9e8};
             // The arc has radius 9e8 about a centre 9e8 below the origin and spans a tiny angle
             // around straight up, so it draws near (0, 0) while its centre sits at y -9e8.
             arc->CreateCSEAngle(c, 9e8, M_PI / 2 - 1e-6, M_PI / 2 + 1e-6);
             return arc;
         },
         {0.0, -2e8},
         {0.0, 5e8}},
        {"Bezier whose control points lie at 9.9e8",
         [] {
             double nodes[4][2] = {{0.0, 0.0}, {0.0, 9.9e8}, {1000.0, 9.9e8}, {1000.0, 0.0}};
             auto* bezier = new CGeBezier;
             bezier->CreateEx(4, nodes);
             return bezier;
         },
         {500.0, 4e8},
         {500.0, 2e8}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        gGetSelector()->RemoveAll();
        // The count expected once the row's entity is added, so the nothing-pasted check compares
        // with it.
        const int before = CDBase::Instance()->GetCount() + 1;
        auto* entity = new CDbCurve(row.make());
        CDBase::Instance()->AddTail(entity);
        BOX2<double> drawn;
        ASSERT_TRUE(entity->GetBox(&drawn));
        // The base point is taken as the drawn box's centre, the point the copy puts on the
        // clipboard.
        const double base[2] = {(drawn.xmin + drawn.xmax) / 2, (drawn.ymin + drawn.ymax) / 2};
        const double shift[2] = {row.beyond[0] - base[0], row.beyond[1] - base[1]};
        // These checks keep the row valid: moved by the refused shift, the drawn box's edges stay
        // within 1e9, so only the defining points can cause the refusal.
        for (const double v : {drawn.xmin + shift[0], drawn.xmax + shift[0], drawn.ymin + shift[1], drawn.ymax + shift[1]})
            ASSERT_LT(std::fabs(v), 1e9) << "the drawn box alone stays inside the range at the refused point";
        gGetSelector()->Add(entity);
        Command(ID_EDIT_COPY);
        Command(ID_EDIT_PASTE);
        ASSERT_EQ(m_hub->GetCurCmd(), m_paste);
        m_prompt.m_messages.clear();
        double beyond[2] = {row.beyond[0], row.beyond[1]};
        EXPECT_EQ(m_hub->OnKeyInP2D(beyond), 1);
        EXPECT_EQ(m_prompt.m_messages, std::vector<CString>{AfxLoadString(korvel::IDS_PASTE_OUT_OF_RANGE)});
        EXPECT_EQ(CDBase::Instance()->GetCount(), before) << "nothing pasted";
        EXPECT_EQ(m_hub->GetCurCmd(), m_paste) << "the paste waits for another point";
        double inside[2] = {row.inside[0], row.inside[1]};
        EXPECT_EQ(m_hub->OnKeyInP2D(inside), 1);
        ASSERT_EQ(CDBase::Instance()->GetCount(), before + 1);
        const BOX2<double> box = BoxOf(Entities().back());
        // The pasted box is the drawn box moved by the shift from the base point to the accepted
        // point.
        EXPECT_DOUBLE_EQ(box.xmin, drawn.xmin + (inside[0] - base[0]));
        EXPECT_DOUBLE_EQ(box.ymin, drawn.ymin + (inside[1] - base[1]));
    }
}

TEST_F(ClipboardEditTest, CutDeletesAsOneStepThatOneUndoRestores)
{
    CSelector* selector = gGetSelector();
    // Three selected lines are cut as one undo step named by IDS_CUT_ACTION, and the cut also
    // fills the clipboard.
    for (int i = 0; i < 3; ++i) selector->Add(AddLine(i * 10.0, 0, i * 10.0 + 5, 5));
    const int undo = UndoCount();
    Command(ID_EDIT_CUT);
    EXPECT_EQ(CDBase::Instance()->GetCount(), 0);
    EXPECT_TRUE(selector->IsEmpty());
    EXPECT_EQ(UndoCount(), undo + 1);
    EXPECT_EQ(CActionManager::Instance()->GetUndoName(), AfxLoadString(korvel::IDS_CUT_ACTION));
    EXPECT_FALSE(Payload().empty());
    Command(ID_EDIT_UNDO);
    EXPECT_EQ(CDBase::Instance()->GetCount(), 3);
}

TEST_F(ClipboardEditTest, TypeTenEntityRefusesCopyAndCut)
{
    CSelector* selector = gGetSelector();
    selector->Add(AddLine(0, 0, 5, 5));
    auto* locked = new NoCopyEntity;
    CDBase::Instance()->AddTail(locked);
    // A copyable line and a NoCopyEntity are selected together, so one refused entity blocks the
    // whole selection.
    selector->Add(locked);
    const std::vector<BYTE> before = Payload();
    for (const auto& [id, message] : {std::pair{ID_EDIT_COPY, korvel::IDS_COPY_REFUSED},
                                      std::pair{ID_EDIT_CUT, korvel::IDS_CUT_REFUSED}}) {
        m_prompt.m_messages.clear();
        Command(id);
        EXPECT_EQ(m_prompt.m_messages, std::vector<CString>{AfxLoadString(message)}) << id;
        EXPECT_EQ(Payload(), before) << id << ": the clipboard is not touched";
        EXPECT_EQ(CDBase::Instance()->GetCount(), 2) << id << ": nothing deleted";
    }
}

// Payloads that do not read: nothing pasted, a message, no leak (asan).
TEST_F(ClipboardEditTest, DamagedPayloadsPasteNothing)
{
    gGetSelector()->Add(AddLine(0, 0, 40, 20));
    gGetSelector()->Add(AddLine(5, 5, 9, 9));
    Command(ID_EDIT_COPY);
    const std::vector<BYTE> good = Payload();
    // More than 40 bytes, so even the longest short cut leaves a partial payload.
    ASSERT_GT(good.size(), 40u);

    std::vector<std::pair<std::string, std::vector<BYTE>>> rows;
    // Cuts at one byte short, at half, at 20 bytes and at 3 bytes.
    for (std::size_t cut : {good.size() - 1, good.size() / 2, std::size_t{20}, std::size_t{3}})
        rows.push_back({"truncated to " + std::to_string(cut), std::vector<BYTE>(good.begin(), good.begin() + cut)});
    // The fixed seed 7 gives the same noise on every run.
    std::mt19937 random(7);
    std::vector<BYTE> noise(300);
    for (BYTE& b : noise) b = static_cast<BYTE>(random());
    rows.push_back({"random bytes", noise});
    // Found by fuzzing the paste: a base point no drawing can hold moved the
    // pasted entities beyond the range, and the document saved with them did
    // not read back.
    for (const auto& [label, value] : {std::pair{"base point x NaN", std::nan("")},
                                       std::pair{"base point x 1e223", 1e223},
                                       std::pair{"base point x beyond 1e9", 1.000001e9}}) {
        std::vector<BYTE> bytes = good;
        // The first eight bytes, which hold the payload's base x, are overwritten with the double.
        std::memcpy(bytes.data(), &value, sizeof value);
        rows.push_back({label, bytes});
    }
    // Two doubles, a list of one object of a class nobody knows.
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        // Two doubles for the base point and a count of one, then the class record; the last WORD,
        // 10, equals the length of the name written after it.
        ar << 1.0 << 2.0;
        ar.WriteCount(1);
        ar << static_cast<WORD>(0xFFFF) << static_cast<WORD>(1) << static_cast<WORD>(10);
        ar.Write("CNoSuchOne", 10);
        ar.Close();
    }
    rows.push_back({"unknown class", std::vector<BYTE>(file.GetData(), file.GetData() + file.GetLength())});
    // Found by fuzzing: the entity list holds a list record holding another one,
    // whose objects leaked when the outer one was refused.
    rows.push_back({"list record in the entity list",
                    {0x00, 0x00, 0x00, 0x00, 0x0C, 0x00, 0x40, 0x48, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x2E, 0x40,
                     0x06, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0x07, 0x00, 'C',  'O',  'b',  'L',  'i',  's',  't',  0x06,
                     0x00, 0xFF, 0xFF, 0x00, 0x00, 0x07, 0x00, 'C',  'O',  'b',  'L',  'i',  's',  't',  0x00, 0x00,
                     0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                     0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00}});

    // Each damaged payload must end the paste at once, leave the paste command holding no entities
    // and report only IDS_PASTE_UNREADABLE.
    for (const auto& [label, bytes] : rows) {
        ASSERT_TRUE(AfxSetClipboardBytes(CQVAppSettings::kClipboardFormat, bytes.data(), bytes.size())) << label;
        m_prompt.m_messages.clear();
        const int count = CDBase::Instance()->GetCount();
        Command(ID_EDIT_PASTE);
        EXPECT_EQ(m_hub->GetCurCmd(), nullptr) << label << ": the paste ends";
        EXPECT_TRUE(m_paste->GetClipboardEntities().IsEmpty()) << label;
        EXPECT_EQ(m_prompt.m_messages, std::vector<CString>{AfxLoadString(korvel::IDS_PASTE_UNREADABLE)}) << label;
        // A click would place entities if the paste were still waiting, so the count must stay the
        // same.
        Click(QPoint(300, 300));
        EXPECT_EQ(CDBase::Instance()->GetCount(), count) << label;
    }
}

TEST_F(ClipboardEditTest, EditItemsFollowTheSelectionAndTheClipboard)
{
    // Reads an item's enabled state by routing an update-command request through the frame.
    auto enabled = [this](UINT id) {
        CTestCmdUI state;
        state.m_nID = id;
        Frame()->OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &state, nullptr);
        return state.m_bEnabled;
    };
    // Copy and cut follow a non-empty selection, and paste follows a copy on the clipboard.
    EXPECT_FALSE(enabled(ID_EDIT_COPY));
    EXPECT_FALSE(enabled(ID_EDIT_CUT));
    EXPECT_FALSE(enabled(ID_EDIT_PASTE));
    gGetSelector()->Add(AddLine(0, 0, 1, 1));
    EXPECT_TRUE(enabled(ID_EDIT_COPY));
    EXPECT_TRUE(enabled(ID_EDIT_CUT));
    Command(ID_EDIT_COPY);
    EXPECT_TRUE(enabled(ID_EDIT_PASTE));
}

// A command that undoes by itself (flag 0x10) and keeps the messages it gets.
class SelfUndoCmd : public CCommand {
public:
    // Id 40003 with flag 0x10; each message it gets is recorded by type and reported as handled.
    SelfUndoCmd() : CCommand(1, L"self undo", 0)
    {
        SetID(40003);
        m_nFlags = 0x10;
    }
    int OnMessage(QMessage* message) override
    {
        m_types.push_back(message->m_nType);
        return 1;
    }
    std::vector<int> m_types;
};

TEST_F(ClipboardEditTest, RedoClearsTheSelectionUndoDoesNot)
{
    // The cut removes one of the two lines; undo restores it and leaves the other line selected,
    // and redo cuts again, deselecting the kept line too.
    CSelector* selector = gGetSelector();
    CDbCurve* kept = AddLine(0, 0, 10, 10);
    gGetSelector()->Add(AddLine(20, 0, 30, 10));
    Command(ID_EDIT_CUT);
    selector->Add(kept);
    View()->SendMessage(korvel::WM_KV_UNDO, 0, 0);
    EXPECT_EQ(CDBase::Instance()->GetCount(), 2);
    EXPECT_EQ(selector->GetSize(), 1) << "undo keeps the selection";
    View()->SendMessage(korvel::WM_KV_REDO, 0, 0);
    EXPECT_EQ(CDBase::Instance()->GetCount(), 1);
    EXPECT_TRUE(selector->IsEmpty()) << "redo clears it";
    EXPECT_FALSE(kept->IsSelected());
}

TEST_F(ClipboardEditTest, PasteCutUndoAndRedoMarkTheDocumentModified)
{
    CDocument* doc = gGetDocument();
    ASSERT_NE(doc, nullptr);
    gGetSelector()->Add(AddLine(0, 0, 20, 10));
    Command(ID_EDIT_COPY);
    // Each step runs with the modified flag cleared and must change the undo count and set the
    // flag; the cut step selects the first entity, which the earlier steps left in place.
    const std::vector<std::pair<const char*, std::function<void()>>> steps = {
        {"paste", [&] { Command(ID_EDIT_PASTE), Click(QPoint(300, 300)); }},
        {"undo", [&] { View()->SendMessage(korvel::WM_KV_UNDO, 0, 0); }},
        {"redo", [&] { View()->SendMessage(korvel::WM_KV_REDO, 0, 0); }},
        {"cut", [&] { gGetSelector()->Add(Entities().front()), Command(ID_EDIT_CUT); }},
    };
    for (const auto& [name, step] : steps) {
        doc->SetModifiedFlag(FALSE);
        const int undo = UndoCount();
        step();
        ASSERT_NE(UndoCount(), undo) << name << " changed the drawing";
        EXPECT_TRUE(doc->IsModified()) << name << ": closing must ask before the change is lost";
    }
}

TEST_F(ClipboardEditTest, CommandThatUndoesByItselfGetsMessageSix)
{
    gGetSelector()->Add(AddLine(0, 0, 10, 10));
    // The cut puts one step on the undo stack before the self-undoing command starts.
    Command(ID_EDIT_CUT);
    auto* own = new SelfUndoCmd;
    ASSERT_TRUE(m_hub->RegAppCmd(own));
    ASSERT_EQ(m_hub->RunAppCmd(own->GetID(), 0), 1);
    // With that command running, the undo reaches it as a single kUndo message, and the manager's
    // cut stays done.
    Command(ID_EDIT_UNDO);
    EXPECT_EQ(own->m_types, std::vector<int>{QMessage::kUndo});
    EXPECT_EQ(CDBase::Instance()->GetCount(), 0) << "the undo manager is left alone";
    EXPECT_EQ(UndoCount(), 1);
}

}  // namespace
