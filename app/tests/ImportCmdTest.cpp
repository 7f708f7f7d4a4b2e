// Reading files into the drawing: own documents merged, pictures and plug-in
// formats placed with the outline or scaled onto the page, dropped files.
#include "ViewInput.h"

#include "app/ImportCmd.h"
#include "app/KorvelIds.h"
#include "app/LayerBarWnd.h"
#include "app/MainFrame.h"
#include "framework/db/DbCurve.h"
#include "framework/db/DbImage.h"
#include "framework/looker/Dib.h"
#include "framework/looker/AppSlots.h"
#include "framework/looker/QVGlobal.h"
#include "framework/looker/WorkArea.h"
#include "framework/relayon/Action.h"
#include "framework/relayon/DBase.h"
#include "framework/relayon/Relayon.h"
#include "framework/relayon/Selector.h"
#include "geometry/shapes2d/GeLine.h"
#include "geometry/shapes2d/GeShape2d.h"
#include "platform/ui/FileDialog.h"
#include "platform/ui/Resources.h"
#include "platform/ui/ScriptedPrompt.h"

#include <QApplication>
#include <QBuffer>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QImage>
#include <QImageWriter>
#include <QMimeData>
#include <QUrl>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iomanip>
#include <string>
#include <utility>
#include <vector>

using namespace korvel_test;

namespace {

// Tests the import command end to end: reading the program's own documents, pictures and plug-in
// formats into the drawing, then placing them or scaling them onto the page. The fixture starts a
// view and fetches the command from the hub by its identifier. Read fills the command's file list
// and runs it directly, while other tests go through the file dialog, the frame's command message
// or a synthetic drop. Each test then checks the result of the start, what the command holds
// before placement, the database, undo steps and the screen image.
const std::string kImages = std::string(KORVEL_TEST_DATA) + "images/";
// Folder of the plug-in's sample files, such as gs_rect.ai and gs_hole.ai used below.
const std::string kAiData = KORVEL_AI_DATA;

// A main command that keeps the types of the messages the hub hands it.
class MessageRecorder : public CCommand {
public:
    // The identifier given here is the one SetCurMainCmd receives through GetID, making this
    // object the current main command.
    MessageRecorder() : CCommand(1, L"recorder", 0) { SetID(40002); }
    int OnMessage(QMessage* message) override
    {
        // Only the type is kept, so a test can compare the whole sequence of messages against an
        // expected vector.
        m_types.push_back(message->m_nType);
        return 1;
    }
    std::vector<int> m_types;
};

class ImportCmdTest : public ViewInputTest {
protected:
    void SetUp() override
    {
        ViewInputTest::SetUp();
        StartView();
        m_hub = gGetRelayon();
        // The command is looked up rather than constructed, so every test drives the same instance
        // the menu and drops use.
        m_cmd = dynamic_cast<CImportCmd*>(m_hub->GetCmd(korvel::ID_FILE_IMPORT));
        ASSERT_NE(m_cmd, nullptr);
    }

    // Reads the files as a drop does (no dialog); the result of StartUp.
    int Read(const std::vector<std::string>& paths, int sub = 1)
    {
        // Clearing first keeps files from an earlier call in the same test from being read again.
        m_cmd->m_fileList.RemoveAll();
        for (const std::string& p : paths) m_cmd->m_fileList.Add(CString::FromUtf8(p));
        // sub picks the placement mode: the placement test treats 1 as placing on the press and 2
        // as placing on the release. The dialog test passes 0 through RunAppCmd by identifier, and
        // a file dialog is then requested.
        return m_hub->RunAppCmd(m_cmd, sub, TRUE);
    }

    CRelayon* m_hub = nullptr;
    CImportCmd* m_cmd = nullptr;
};

TEST_F(ImportCmdTest, ExtensionIsTheTextAfterTheLastDotOfThePath)
{
    // Each row pairs a path with the text GetFileExtension must return.
    const struct {
        const wchar_t* path;
        const wchar_t* extension;
    } rows[] = {
        {L"/d/part.Zdc", L"Zdc"},     {L"/d/scan.TIFF", L"TIFF"},          {L"/d/photo.jpe", L"jpe"},
        {L"/d/README", L"/d/README"}, {L"/d/v1.2/drawing", L"2/drawing"}, {L"/d/a.b.ai", L"ai"},
    };
    // The rows show the rule: everything after the last dot is returned, even across a slash
    // ("/d/v1.2/drawing" gives "2/drawing"), and a path with no dot comes back whole.
    for (const auto& row : rows)
        EXPECT_EQ(CImportCmd::GetFileExtension(row.path), CString(row.extension)) << CString(row.path).ToUtf8();
}

TEST_F(ImportCmdTest, OwnDocumentMergesAsStoredAboveEveryHandleOnTheCurrentLayer)
{
    // A document written by the program under an older format version.
    std::vector<CGeCurve*> curves = MakeEveryCurve();
    // Only the first four curves go into the document; the rest are never handed to the database
    // and are deleted here.
    for (std::size_t i = 4; i < curves.size(); ++i) delete curves[i];
    curves.resize(4);
    AddCurveEntities(curves);
    std::vector<BOX2<double>> boxes;
    for (CDbEntity* e : Entities()) boxes.push_back(BoxOf(e));
    std::uint32_t stored2d = 0;
    // The highest shape handle among the saved curves; after the merge, new shapes must be
    // numbered at least this high.
    for (CDbEntity* e : Entities()) stored2d = std::max(stored2d, dynamic_cast<CDbCurve*>(e)->GetCurve()->GetHandle());
    gGetQVGlobal()->SetVersion(8);
    m_prompt.m_paths.push_back(CPathOf("part.Zdc"));
    // Save As takes its path from the answer queued in the scripted prompt just above.
    Frame()->SendMessage(WM_COMMAND, ID_FILE_SAVE_AS, 0);
    ASSERT_TRUE(Exists(PathOf("part.Zdc")));

    // A new drawing with one entity of its own, another layer current.
    Frame()->SendMessage(WM_COMMAND, ID_FILE_NEW, 0);
    ASSERT_EQ(CDBase::Instance()->GetCount(), 0);
    const double a[2] = {0, 0}, b[2] = {5, 5};
    CDBase::Instance()->AddTail(new CDbCurve(new CGeLine(a, b)));
    // The single entity of the new drawing holds the highest handle before the merge, so every
    // merged entity must be numbered above it.
    const std::uint32_t oldMax = CDBase::Instance()->GetEntities().GetHead()->GetHandle();
    auto* layer = new CLayer(CString(L"merged"));
    layer->SetColor(RGB(0, 200, 0));
    CDBase::Instance()->AddLayer(layer);
    // Making the new layer current is what the merged entities are expected to land on, whatever
    // layer they had when saved.
    CLayer::SetCurrentLayerID(layer->GetID());
    // The program's version as another document left it.
    gGetQVGlobal()->SetVersion(10);
    MessageRecorder* recorder = new MessageRecorder;
    m_hub->RegMainCmd(recorder);
    // With the recorder as current main command, every message the hub sends during the merge is
    // captured.
    m_hub->SetCurMainCmd(recorder->GetID());
    const int undo = UndoCount();

    EXPECT_EQ(Read({PathOf("part.Zdc")}), 0) << "an own document needs no placement";
    EXPECT_EQ(m_hub->GetCurCmd(), nullptr);
    const std::vector<CDbEntity*> all = Entities();
    // One line of the new drawing plus the four merged curves; the merged ones follow at indices 1
    // to 4, hence boxes[i - 1].
    ASSERT_EQ(all.size(), 5u);
    for (std::size_t i = 1; i < all.size(); ++i) {
        const BOX2<double> box = BoxOf(all[i]);
        // Boxes of round shapes come from their display polylines, which are
        // made again after reading.
        EXPECT_NEAR(box.xmin, boxes[i - 1].xmin, 1e-3) << i;
        EXPECT_NEAR(box.ymax, boxes[i - 1].ymax, 1e-3) << i;
        EXPECT_GT(all[i]->GetHandle(), oldMax) << i;
        EXPECT_EQ(all[i]->GetLayerID(), layer->GetID()) << i;
    }
    EXPECT_EQ(UndoCount(), undo) << "a merge is no undo step";
    // A merge sends exactly one message to the main command, of type kNewDocument.
    EXPECT_EQ(recorder->m_types, std::vector<int>{QMessage::kNewDocument});
    EXPECT_EQ(gGetQVGlobal()->GetVersion(), 10) << "the program's version is put back";
    // Both handle counters, for shapes and for entities, are checked against the merged maxima so
    // later additions cannot collide with merged handles.
    EXPECT_GE(CGeShape2d::GetMaxHandle(), stored2d) << "new shapes take handles above the merged ones";
    std::uint32_t maxEntity = 0;
    for (CDbEntity* e : all) maxEntity = std::max(maxEntity, e->GetHandle());
    EXPECT_GE(CDbEntity::GetMaxHandle(), maxEntity);
    EXPECT_TRUE(Doc()->IsModified());
}

TEST_F(ImportCmdTest, DamagedDocumentIsReportedMergesNothingAndTheNextFileIsRead)
{
    const double a[2] = {1, 2}, b[2] = {30, 40};
    CDBase::Instance()->AddTail(new CDbCurve(new CGeLine(a, b)));
    m_prompt.m_paths.push_back(CPathOf("good.zdc"));
    Frame()->SendMessage(WM_COMMAND, ID_FILE_SAVE_AS, 0);
    std::vector<unsigned char> bytes = ReadBytes(PathOf("good.zdc"));
    // The file must be longer than the 30 bytes removed below, with something left to start
    // reading.
    ASSERT_GT(bytes.size(), 40u);
    // Cut inside the entity list.
    std::vector<unsigned char> cut(bytes.begin(), bytes.end() - 30);
    WriteBytes(PathOf("cut.zdc"), cut);
    // The count includes the line added above; the saved document stays the open one.
    const int before = CDBase::Instance()->GetCount();
    m_prompt.m_messages.clear();

    // The damaged file comes first, so this also shows its failure does not stop the run before
    // the good file.
    Read({PathOf("cut.zdc"), PathOf("good.zdc")});
    EXPECT_EQ(m_prompt.m_messages.size(), 1u) << "the open-failure message";
    EXPECT_EQ(CDBase::Instance()->GetCount(), before + 1) << "only the good file merged";
    // The version is put back even when reading failed part way.
    EXPECT_EQ(gGetQVGlobal()->GetVersion(), kDocVersionCurrent);
}

TEST_F(ImportCmdTest, PicturesBecomeOneImageEntityOfTheirPixels)
{
    for (const char* name : {"picture.bmp", "picture.jpg", "picture.gif", "picture.png", "picture.tif", "git-logo.png"}) {
        const std::string path = kImages + name;
        QImage oracle(QString::fromStdString(path));
        ASSERT_FALSE(oracle.isNull()) << name;
        // Converting to 32-bit ARGB gives rows of four bytes per pixel, the layout the image
        // entity's bits are compared with row by row.
        oracle = oracle.convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(Read({path}), 1) << name << ": waits for the placement";
        ASSERT_EQ(m_cmd->GetEntitiesRead().GetCount(), 1) << name;
        auto* image = dynamic_cast<CDbImage*>(m_cmd->GetEntitiesRead().GetHead());
        ASSERT_NE(image, nullptr) << name;
        const CDib* dib = image->GetDib();
        ASSERT_EQ(dib->GetWidth(), oracle.width()) << name;
        ASSERT_EQ(dib->GetHeight(), oracle.height()) << name;
        bool same = true;
        // The loop stops at the first row that differs.
        for (int y = 0; y < oracle.height() && same; ++y)
            same = std::memcmp(&dib->GetBits()[static_cast<std::size_t>(y) * oracle.width() * 4], oracle.constScanLine(y),
                               static_cast<std::size_t>(oracle.width()) * 4) == 0;
        EXPECT_TRUE(same) << name << ": the pixels Qt reads";
        const BOX2<double> box = m_cmd->GetBox();
        // Without a recorded resolution a picture is one millimetre per pixel, so the box width
        // equals the pixel width.
        EXPECT_EQ(box.xmax - box.xmin, oracle.width()) << name << ": one millimetre per pixel without a resolution";
        // Cancelling ends the waiting placement, so the next picture starts with no command
        // running and nothing added.
        m_hub->CancelCurCmd();
    }
}

TEST_F(ImportCmdTest, TiffJpeAndNamesWithoutAPictureExtensionGoToThePlugInsOrAreNamedAsUnreadable)
{
    // No plug-in reads these: nothing comes of them, and the message names the
    // file (no picture error, no silent end).
    const std::string tif = kImages + "picture.tif";
    for (const char* name : {"scan.TIFF", "photo.JPE", "noextension", "drawing.eps"}) {
        // Every file gets the same TIFF bytes, so only the name decides how it is handled; "TIFF"
        // and "JPE" appear in none of the dialog's picture patterns.
        WriteBytes(PathOf(name), ReadBytes(tif));
        m_prompt.m_messages.clear();
        EXPECT_EQ(Read({PathOf(name)}), 0) << name;
        ASSERT_EQ(m_prompt.m_messages.size(), 1u) << name;
        const std::string text = m_prompt.m_messages[0].ToUtf8();
        EXPECT_NE(text.find(PathOf(name)), std::string::npos) << name << ": " << text;
        // The message names the file and says no reader was found; nothing reaches the database.
        EXPECT_NE(text.find("No reader"), std::string::npos) << name << ": " << text;
        EXPECT_EQ(CDBase::Instance()->GetCount(), 0) << name;
    }
}

TEST_F(ImportCmdTest, IllustratorFileIsReadThroughThePlugIn)
{
    const std::string path = kAiData + "gs_rect.ai";
    // A result of 1 means the command now waits for a placement click.
    ASSERT_EQ(Read({path}), 1);
    ASSERT_EQ(m_cmd->GetEntitiesRead().GetCount(), 1);
    // The plug-in's rectangle arrives as a single curve entity, and its bounding box is valid for
    // placement.
    EXPECT_EQ(m_cmd->GetEntitiesRead().GetHead()->GetType(), kDbTypeCurve);
    EXPECT_TRUE(m_cmd->GetBox().IsValid());
}

TEST_F(ImportCmdTest, DialogReadsEveryChosenFileAndRemembersTheLastExtension)
{
    m_prompt.m_paths.push_back(
        CFileDialogAnswer({CString::FromUtf8(kImages + "picture.png"), CString::FromUtf8(kImages + "git-logo.png")}, 2));
    // Identifier 0 runs the command with the dialog; the scripted answer chooses both pictures.
    ASSERT_EQ(m_hub->RunAppCmd(korvel::ID_FILE_IMPORT, 0), 1);
    ASSERT_EQ(m_prompt.m_fileRequests.size(), 1u);
    const CFileDialogRequest& request = m_prompt.m_fileRequests[0];
    // The request asks for multiple selection, and its filter lists plug-in patterns as well as
    // pictures and own documents.
    EXPECT_NE(request.dwFlags & OFN_ALLOWMULTISELECT, 0u);
    EXPECT_NE(request.strFilter.Find(L"|*.AI|"), -1) << "the Illustrator plug-in imports";
    EXPECT_NE(request.strFilter.Find(L"|*.BMP;*.JPG;*.JPEG;*.GIF;*.PNG;*.TIF|Dalvex File(*.zdc)|*.zdc||"), -1)
        << request.strFilter.ToUtf8();
    EXPECT_EQ(m_cmd->GetEntitiesRead().GetCount(), 2);
    // The pattern kept is built from the extension of the last file read, in upper case.
    EXPECT_EQ(m_cmd->GetFilePattern(), CString(L"*.PNG"));
    m_hub->CancelCurCmd();
    // No answer is queued for the second dialog, so it is cancelled and the command ends with 0;
    // its request opens on the remembered pattern.
    ASSERT_EQ(m_hub->RunAppCmd(korvel::ID_FILE_IMPORT, 0), 0) << "cancelled dialog";
    EXPECT_EQ(m_prompt.m_fileRequests.back().strFileName, CString(L"*.PNG"));
}

// Answers the file dialog after running the event loop, as a real modal
// dialog does while it is open.
class EventLoopPrompt : public CScriptedPrompt {
public:
    BOOL ChooseFiles(const CFileDialogRequest& request, CFileDialogAnswer& answer) override
    {
        // Pumping the event loop lets queued events such as the view's resize be handled while the
        // command is still starting.
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
        return CScriptedPrompt::ChooseFiles(request, answer);
    }
};

TEST_F(ImportCmdTest, PlacementWaitsAfterTheDialogThoughTheViewWasResizedMeanwhile)
{
    // The command hides the Design Centre before its dialog; the view grows and
    // its resize arrives while the command is still starting.
    Frame()->GetWidget()->show();
    // Events are processed so the shown frame has its first layout before the view's width is
    // taken.
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    const int width = m_widget->width();
    EventLoopPrompt prompt;
    prompt.m_paths.push_back(CFileDialogAnswer({CString::FromUtf8(kAiData + "gs_hole.ai")}, 1));
    ASSERT_EQ(m_hub->RunAppCmd(korvel::ID_FILE_IMPORT, 0), 1);
    // The width change shows the resize really arrived during the dialog, not before it.
    ASSERT_NE(m_widget->width(), width) << "the hidden pane gives the view its room";
    EXPECT_EQ(m_hub->GetCurCmd(), m_cmd) << "the command waits for the placement";
    const INT_PTR read = m_cmd->GetEntitiesRead().GetCount();
    ASSERT_GT(read, 0);
    // Moving first creates the outline, which the click then turns into the placed entities.
    Move(QPoint(300, 300));
    EXPECT_NE(m_cmd->GetOutline(), nullptr) << "the outline follows the cursor";
    Click(QPoint(300, 300));
    // The database holds exactly the entities read, so none were lost to the resize.
    EXPECT_EQ(CDBase::Instance()->GetCount(), read) << "the click places what was read";
}

TEST_F(ImportCmdTest, PlacementPutsTheLowerLeftCornerOnTheClick)
{
    for (const int sub : {1, 2}) {
        SCOPED_TRACE(sub == 1 ? "placed on the press" : "placed on the release");
        const int undo = UndoCount();
        ASSERT_EQ(Read({kImages + "picture.png"}, sub), 1);
        // Each pass clicks at a different x (340, then 380), so the two placed pictures do not
        // coincide.
        const QPoint at(300 + 40 * sub, 250);
        Move(at);
        // A release comes first in both passes: in mode 1 it must be ignored, in mode 2 it places.
        Release(at);
        if (sub == 1) {
            EXPECT_EQ(CDBase::Instance()->GetCount(), 0) << "a release alone places nothing";
            Press(at);
        }
        EXPECT_EQ(m_hub->GetCurCmd(), nullptr);
        // The count equals sub because the first pass left one picture and the second adds
        // another.
        ASSERT_EQ(CDBase::Instance()->GetCount(), sub);
        const BOX2<double> box = BoxOf(Entities().back());
        const Position click = WorldAt(at);
        EXPECT_NEAR(box.xmin, click.x, 1e-9);
        EXPECT_NEAR(box.ymin, click.y, 1e-9);
        // 37 mm: the picture is 37 pixels wide at one millimetre per pixel.
        EXPECT_NEAR(box.xmax - box.xmin, 37.0, 1e-9);
        // Placing the read entities is recorded as a single undo step.
        EXPECT_EQ(UndoCount(), undo + 1) << "one undo step";
    }
}

TEST_F(ImportCmdTest, OutlineFollowsMovesOfThreePixelsAndErasesWithoutATrace)
{
    ASSERT_EQ(Read({kImages + "picture.png"}), 1);
    // Repainting first gives a clean reference image without any outline.
    Repaint();
    const QImage clean = Screen();
    Move(QPoint(200, 200));
    ASSERT_NE(m_cmd->GetOutline(), nullptr);
    const QImage drawn = Screen();
    EXPECT_NE(drawn, clean) << "the outline shows";
    const BOX2<double> first = BoxOf(m_cmd->GetOutline());
    Move(QPoint(202, 202));
    // A move of 2 pixels on each axis leaves both the screen and the outline's position unchanged.
    EXPECT_EQ(Screen(), drawn) << "2 pixels in both directions leave the outline";
    EXPECT_NEAR(BoxOf(m_cmd->GetOutline()).xmin, first.xmin, 1e-12);
    Move(QPoint(203, 200));
    // A move of 3 pixels on one axis reaches the threshold and the outline is redrawn at the new
    // place.
    EXPECT_GT(BoxOf(m_cmd->GetOutline()).xmin, first.xmin) << "3 pixels redraw it";
    m_hub->CancelCurCmd();
    // Cancelling deletes the outline as well as ending the command.
    EXPECT_EQ(m_cmd->GetOutline(), nullptr);
    EXPECT_TRUE(Screen() == clean) << "erasing restores the screen image byte for byte";
}

TEST_F(ImportCmdTest, DrawingOverThreeHundredMetresIsScaledOntoThePageOnYes)
{
    // 300001 mm by 10 mm, in points.
    const double w = 300001.0 * 72.0 / 25.4, h = 10.0 * 72.0 / 25.4;
    std::ofstream(PathOf("wide.ai")) << "%!PS\n%%EndSetup\n0 0 m\n" << std::setprecision(17) << w << " 0 l\n"
                                     << w << " " << h << " l\n0 " << h << " l\nb\n";
    float pageW = 0, pageH = 0;
    CWorkArea::Instance()->GetPageSize(pageW, pageH);
    const int undo = UndoCount();
    // The queued yes answers the large-drawing question, so the drawing is scaled onto the page
    // and no placement is needed (result 0).
    m_prompt.m_answers.push_back(IDYES);
    m_prompt.m_messages.clear();
    EXPECT_EQ(Read({PathOf("wide.ai")}), 0);
    EXPECT_EQ(m_prompt.m_messages, std::vector<CString>{AfxLoadString(korvel::IDS_LARGE_DRAWING)});
    ASSERT_EQ(CDBase::Instance()->GetCount(), 1);
    const BOX2<double> box = BoxOf(Entities()[0]);
    // The width is scaled to the page width and the height by the same factor: 10 * pageW /
    // 300001.
    EXPECT_NEAR(box.xmax - box.xmin, pageW, 1e-6);
    EXPECT_NEAR(box.ymax - box.ymin, 10.0 * pageW / 300001.0, 1e-6);
    // The scaled drawing is centred on the origin.
    EXPECT_NEAR((box.xmin + box.xmax) / 2, 0.0, 1e-6);
    EXPECT_NEAR((box.ymin + box.ymax) / 2, 0.0, 1e-6);
    EXPECT_EQ(UndoCount(), undo + 1);

    // No: placement as usual.
    m_prompt.m_answers.push_back(IDNO);
    EXPECT_EQ(Read({PathOf("wide.ai")}), 1);
    m_hub->CancelCurCmd();
    EXPECT_EQ(CDBase::Instance()->GetCount(), 1);
}

// A drawing read in is placed by its lower-left corner: one 1.8e9 mm wide
// placed anywhere near the origin would reach beyond the drawing's range, and
// the document saved with it would not read. The click is refused with a
// message, nothing is added, and the placement waits.
TEST_F(ImportCmdTest, PlacementBeyondTheDrawingsRangeIsRefusedAndWaits)
{
    const double x0 = -9e8 * 72.0 / 25.4, x1 = 9e8 * 72.0 / 25.4;
    std::ofstream(PathOf("huge.ai")) << "%!PS\n%%EndSetup\n" << std::setprecision(17) << x0 << " 0 m\n"
                                     << x1 << " 0 l\nS\n";
    const int undo = UndoCount();
    // The large-drawing question is answered no, so the drawing waits for placement unscaled.
    m_prompt.m_answers.push_back(IDNO);
    ASSERT_EQ(Read({PathOf("huge.ai")}), 1);
    ASSERT_EQ(m_cmd->GetEntitiesRead().GetCount(), 1);
    const BOX2<double> read = BoxOf(m_cmd->GetEntitiesRead().GetHead());
    // The read line still spans its full range, about minus to plus 9e8 mm.
    ASSERT_LT(read.xmin, -8.9e8);
    ASSERT_GT(read.xmax, 8.9e8);
    m_prompt.m_messages.clear();
    // Putting the lower-left corner on this click would push the far end past the drawing's range.
    Click(QPoint(300, 300));
    EXPECT_EQ(m_prompt.m_messages, std::vector<CString>{AfxLoadString(korvel::IDS_IMPORT_PLACE_OUT_OF_RANGE)});
    EXPECT_EQ(CDBase::Instance()->GetCount(), 0) << "nothing placed";
    EXPECT_EQ(UndoCount(), undo);
    ASSERT_EQ(m_hub->GetCurCmd(), m_cmd) << "the placement waits for another point";
    ASSERT_EQ(m_cmd->GetEntitiesRead().GetCount(), 1);
    const BOX2<double> kept = BoxOf(m_cmd->GetEntitiesRead().GetHead());
    // Exact equality: the refused click moves nothing, so a second click starts from the same
    // geometry.
    EXPECT_EQ(kept.xmin, read.xmin) << "what was read is left where it was";
    EXPECT_EQ(kept.xmax, read.xmax);
    EXPECT_EQ(kept.ymin, read.ymin);
    m_hub->CancelCurCmd();
    EXPECT_EQ(CDBase::Instance()->GetCount(), 0);
}

// Sends a drag-enter and then a drop carrying the paths as local file URLs, as a real drag into
// the widget does.
void DropFiles(QWidget* widget, const std::vector<std::string>& paths)
{
    QMimeData mime;
    QList<QUrl> urls;
    for (const std::string& path : paths) urls << QUrl::fromLocalFile(QString::fromStdString(path));
    mime.setUrls(urls);
    // Both events are sent synchronously, so the mime data on the stack outlives them.
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &enter);
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &drop);
}

TEST_F(ImportCmdTest, DroppedFilesAreReadInOrder)
{
    // After the drop the command waits for placement with every file read.
    DropFiles(Frame()->GetWidget(), {kImages + "picture.bmp", kImages + "git-logo.png", kImages + "picture.gif"});
    ASSERT_EQ(m_hub->GetCurCmd(), m_cmd);
    std::vector<int> widths;
    for (CDbEntity* e : m_cmd->GetEntitiesRead()) widths.push_back(dynamic_cast<CDbImage*>(e)->GetDib()->GetWidth());
    // Widths in pixels show the order read matches the order dropped: bmp 37, logo 72, gif 37.
    EXPECT_EQ(widths, (std::vector<int>{37, 72, 37}));
}

TEST_F(ImportCmdTest, UnreadablePictureEndsTheRunAndDeletesWhatWasRead)
{
    m_prompt.m_messages.clear();
    // The broken picture sits between two good ones, so this checks both the first being deleted
    // and the third never being read.
    EXPECT_EQ(Read({kImages + "picture.png", kImages + "broken.png", kImages + "picture.gif"}), 0);
    // One unreadable-picture message is shown and the run ends with nothing waiting and nothing
    // added.
    EXPECT_EQ(m_prompt.m_messages, std::vector<CString>{AfxLoadString(korvel::IDS_IMAGE_UNREADABLE)});
    EXPECT_TRUE(m_cmd->GetEntitiesRead().IsEmpty());
    EXPECT_EQ(m_hub->GetCurCmd(), nullptr);
    EXPECT_EQ(CDBase::Instance()->GetCount(), 0);
}

// Pictures of the kinds the program does not read, named as one it does: the
// decoder goes by the content and is not run. An icon file of 186 bytes
// (found by fuzzing) declared an entry of 2 GB, which the toolkit's icon
// reader allocated before reading; pictures the toolkit writes in its other
// formats are refused alike.
TEST_F(ImportCmdTest, PicturesOfOtherKindsNamedAsPngAreUnreadable)
{
    std::vector<std::pair<std::string, std::vector<unsigned char>>> files = {
        {"icns_entry_of_2gb.png", ReadBytes(kImages + "icns_entry_of_2gb.png")}};
    QImage picture(6, 5, QImage::Format_ARGB32);
    picture.fill(qRgba(200, 40, 40, 255));
    for (const char* format : {"ico", "webp", "wbmp", "ppm"}) {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        // Formats this Qt build cannot write are skipped, so the list holds only the formats that
        // produced bytes.
        if (!QImageWriter(&buffer, format).write(picture)) continue;  // no writer installed
        // The picture's bytes are saved under a .png name, so the extension alone would suggest a
        // readable picture.
        files.push_back({std::string(format) + ".png", std::vector<unsigned char>(buffer.data().begin(), buffer.data().end())});
    }
    for (const auto& [name, bytes] : files) {
        ASSERT_FALSE(bytes.empty()) << name;
        WriteBytes(PathOf(name.c_str()), bytes);
        m_prompt.m_messages.clear();
        EXPECT_EQ(Read({PathOf(name.c_str())}), 0) << name;
        EXPECT_EQ(m_prompt.m_messages, std::vector<CString>{AfxLoadString(korvel::IDS_IMAGE_UNREADABLE)}) << name;
        // Each refused file leaves no command waiting and the database empty.
        EXPECT_EQ(m_hub->GetCurCmd(), nullptr) << name;
        EXPECT_EQ(CDBase::Instance()->GetCount(), 0) << name;
    }
}

// A picture takes its physical size from the resolution its file records
// (pixels per metre in PNG and BMP, dots per inch in JPEG); one millimetre per
// pixel without one.
TEST_F(ImportCmdTest, PictureSizeFollowsTheResolutionOfItsFile)
{
    const struct {
        const char* name;
        const char* format;  // written here at 400 x 200 pixels; null: a fixture without a resolution
        int dotsPerMetre;
        double mmPerPixel;
    } rows[] = {
        {"hundred-dpi.png", "PNG", 3937, 1000.0 / 3937},
        {"hundred-dpi.bmp", "BMP", 3937, 1000.0 / 3937},
        {"hundred-dpi.jpg", "JPG", 3937, 25.4 / 100},  // JFIF stores whole dots per inch
        {"picture.png", nullptr, 0, 1.0},
    };
    for (const auto& row : rows) {
        std::string path = kImages + row.name;
        if (row.format != nullptr) {
            path = PathOf(row.name);
            QImage picture(400, 200, QImage::Format_RGB32);
            picture.fill(Qt::white);
            picture.setDotsPerMeterX(row.dotsPerMetre);
            picture.setDotsPerMeterY(row.dotsPerMetre);
            ASSERT_TRUE(picture.save(QString::fromStdString(path), row.format)) << row.name;
        }
        // The pixel size is read back from the saved file, so the expected box uses what the file
        // really holds.
        const QSize pixels = QImage(QString::fromStdString(path)).size();
        m_prompt.m_paths.push_back(CFileDialogAnswer({CString::FromUtf8(path)}, 1));
        const int before = CDBase::Instance()->GetCount();
        // The frame's command message opens the dialog, which takes the queued answer.
        Frame()->SendMessage(WM_COMMAND, korvel::ID_FILE_IMPORT, 0);
        ASSERT_EQ(m_hub->GetCurCmd(), m_cmd) << row.name << ": waits for the placement";
        Click(QPoint(200, 300));
        ASSERT_EQ(CDBase::Instance()->GetCount(), before + 1) << row.name;
        const BOX2<double> box = BoxOf(Entities().back());
        EXPECT_NEAR(box.xmax - box.xmin, pixels.width() * row.mmPerPixel, 1e-9) << row.name;
        EXPECT_NEAR(box.ymax - box.ymin, pixels.height() * row.mmPerPixel, 1e-9) << row.name;
    }
}

// What the program reads in belongs to the current layer: the layer counts it,
// and hiding the layer, showing only another layer or deleting the layer acts
// on it.
TEST_F(ImportCmdTest, ReadInEntitiesBelongToTheCurrentLayerAndFollowIt)
{
    CQvLayerBarWnd& bar = Frame()->GetLayerBar();
    Repaint();
    const QImage blank = Screen();
    for (const std::string& path : {kImages + "picture.png", kAiData + "gs_rect.ai"}) {
        SCOPED_TRACE(path);
        // Each pass adds its own layer and makes it current before reading.
        const int layer = bar.AddLayer(L"read in");
        ASSERT_GE(layer, 0);
        ASSERT_EQ(bar.SetCurrentLayer(layer), layer);
        const int id = CLayer::GetCurrentLayerID();
        m_prompt.m_paths.push_back(CFileDialogAnswer({CString::FromUtf8(path)}, 1));
        Frame()->SendMessage(WM_COMMAND, korvel::ID_FILE_IMPORT, 0);
        ASSERT_EQ(m_hub->GetCurCmd(), m_cmd);
        Click(QPoint(300, 300));
        const int count = CDBase::Instance()->GetCount();
        ASSERT_GT(count, 0);
        for (CDbEntity* e : Entities()) EXPECT_EQ(e->GetLayerID(), id);
        // The layer's own count equals the whole database count, so every entity placed belongs to
        // it.
        EXPECT_EQ(CDBase::Instance()->GetCountOnLayerIndex(layer), count);
        Repaint();
        ASSERT_NE(Screen(), blank) << "the drawing shows";

        // Hidden with its layer.
        CLayer info;
        ASSERT_EQ(bar.GetLayerInfo(layer, &info), layer);
        // Making the layer invisible must clear the screen back to the blank image.
        info.SetInVisible();
        bar.SetLayerInfo(layer, &info);
        Repaint();
        EXPECT_EQ(Screen(), blank) << "hidden layer";
        info.SetVisible();
        bar.SetLayerInfo(layer, &info);

        // Locked with its layer: Select All takes none of it.
        CSelector* selector = gGetSelector();
        ASSERT_NE(selector, nullptr);
        // A locked layer's entities are skipped by Select All; unlocking makes all of them
        // selectable again.
        info.SetLock(TRUE);
        bar.SetLayerInfo(layer, &info);
        View()->SendMessage(WM_COMMAND, korvel::ID_EDIT_SELECT_ALL, 0);
        EXPECT_EQ(selector->GetSize(), 0) << "locked layer";
        info.SetLock(FALSE);
        bar.SetLayerInfo(layer, &info);
        View()->SendMessage(WM_COMMAND, korvel::ID_EDIT_SELECT_ALL, 0);
        EXPECT_EQ(selector->GetSize(), count) << "unlocked layer";
        selector->ClearAll();

        // Only an empty layer shown.
        ASSERT_EQ(bar.SetCurrentLayer(0), 0);
        Frame()->SendMessage(WM_COMMAND, korvel::ID_LAYER_SHOW_ONE, 0);
        Repaint();
        EXPECT_EQ(Screen(), blank) << "only the empty layer shown";
        Frame()->SendMessage(WM_COMMAND, korvel::ID_LAYER_SHOW_ALL, 0);

        // Deleted with its layer.
        ASSERT_EQ(bar.DeleteLayer(layer), layer);
        EXPECT_EQ(CDBase::Instance()->GetCount(), 0);
        Repaint();
        EXPECT_EQ(Screen(), blank) << "deleted with the layer";
    }
}

// A path that only clips, and a path painted a second time (fill, then
// stroke), add no cut geometry. The file is cairo's output for a 55 x 40
// rectangle filled and stroked inside a clip, written by hand in cairo's form.
TEST_F(ImportCmdTest, ClipPathsAndRepaintedPathsAreNoGeometry)
{
    const char* eps =
        "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 200 150\n%%EndComments\n%%BeginProlog\n"
        "/W { clip } bind def\n/n { newpath } bind def\n%%EndProlog\n%%Page: 1 1\n%%EndPageSetup\n"
        "q 0 0 200 150 re W n\n"
        "10 10 m 65 10 l 65 50 l 10 50 l h\nf\n"
        "10 10 m 65 10 l 65 50 l 10 50 l h\nS\n"
        "Q\nshowpage\n%%EOF\n";
    const std::string path = PathOf("clipped.ai");
    WriteBytes(path, std::vector<unsigned char>(eps, eps + std::strlen(eps)));
    // The clip path and the fill-then-stroke of one rectangle leave a single entity waiting for
    // placement.
    ASSERT_EQ(Read({path}), 1);
    ASSERT_EQ(m_cmd->GetEntitiesRead().GetCount(), 1) << "one rectangle: no clip outline, no second copy";
    const BOX2<double> box = m_cmd->GetBox();
    // 55 points is about 19.40 mm and 40 points about 14.11 mm, the rectangle's size in
    // millimetres.
    EXPECT_NEAR(box.xmax - box.xmin, 55 * 25.4 / 72, 1e-9);
    EXPECT_NEAR(box.ymax - box.ymin, 40 * 25.4 / 72, 1e-9);
}

}  // namespace
