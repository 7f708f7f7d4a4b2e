/*
 * Starts and stops the whole application inside a temporary directory for tests, and builds sample
 * curves and files. SetUp points HOME, XDG_CONFIG_HOME and Qt's user settings into that directory;
 * Start then creates a CKorvelApp with the given arguments and runs InitApplication and then
 * InitInstance. Close, which TearDown also runs, clears the modified flag, closes the main window,
 * exits and resets the global slots, so a later Start in the same test begins fresh. Frame, Doc
 * and View reach the running objects through the main window and give null when any link is
 * missing.
 */
#include "AppFixture.h"

#include "app/KorvelIds.h"
#include "app/StartupLog.h"
#include "framework/db/DbCurve.h"
#include "framework/looker/AppSlots.h"
#include "framework/looker/QVGlobal.h"
#include "framework/relayon/DBase.h"
#include "geometry/shapes2d/GeArc.h"
#include "geometry/shapes2d/GeBezier.h"
#include "geometry/shapes2d/GeCircle.h"
#include "geometry/shapes2d/GeCombCurve.h"
#include "geometry/shapes2d/GeEllipse.h"
#include "geometry/shapes2d/GeLine.h"
#include "geometry/shapes2d/GeLoop.h"
#include "geometry/shapes2d/GePoint.h"
#include "geometry/shapes2d/GePolyline.h"
#include "geometry/shapes2d/GeRegion.h"
#include "platform/core/Archive.h"
#include "platform/core/File.h"
#include "platform/ui/QtApp.h"
#include "platform/ui/WinApp.h"
#include "testing/ui/MenuBarProbe.h"

#include <QMainWindow>
#include <QMenuBar>
#include <QSettings>
#include <QTest>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace korvel_test {

Args::Args(std::vector<std::string> values) : strings(std::move(values))
{
    // The pointers point into the strings' own buffers, so the strings must not change afterwards,
    // and the array ends with a null pointer as a C argv does.
    for (std::string& s : strings) pointers.push_back(s.data());
    pointers.push_back(nullptr);
}

void AppTest::SetUp()
{
    // A temporary directory that could not be made stops SetUp.
    ASSERT_TRUE(m_dir.isValid());
    const std::string root = m_dir.path().toStdString();
    // Only the home folder is created here; the config path only goes into the environment.
    std::filesystem::create_directories(root + "/home");
    ::setenv("HOME", (root + "/home").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
    ASSERT_TRUE(AfxEnsureQtApplication());
    // User-scope settings in the native format are kept under the directory's "profile" path, so
    // settings left by other runs are not read.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.filePath("profile"));
}

void AppTest::TearDown() { Close(); }

BOOL AppTest::Start(std::vector<std::string> args)
{
    // The Args are kept in m_args, which the app's argc and argv read from.
    m_args = std::make_unique<Args>(std::move(args));
    m_app = std::make_unique<CKorvelApp>();
    m_app->m_argc = m_args->argc();
    m_app->m_argv = m_args->argv();
    if (!m_app->InitApplication()) return FALSE;
    // InitInstance runs only after InitApplication succeeds; a FALSE from either is what Start
    // returns.
    return m_app->InitInstance();
}

void AppTest::Close()
{
    if (m_app == nullptr) return;
    // The modified flag is cleared first so that closing the window does not stop on unsaved
    // changes.
    if (CKorvelDoc* doc = Doc()) doc->SetModifiedFlag(FALSE);
    if (m_app->m_pMainWnd != nullptr) m_app->m_pMainWnd->SendMessage(WM_CLOSE);
    // The window is closed before ExitInstance, and the app object is destroyed after it.
    m_app->ExitInstance();
    m_app.reset();
    // The next start in the same test finds the process as a new one would.
    looker::testing::ResetAppSlots();
    looker::testing::ResetQVGlobal();
}

CMainFrame* AppTest::Frame() const
{
    return m_app != nullptr ? dynamic_cast<CMainFrame*>(m_app->m_pMainWnd) : nullptr;
}

CKorvelDoc* AppTest::Doc() const
{
    CMainFrame* frame = Frame();
    return frame != nullptr ? dynamic_cast<CKorvelDoc*>(frame->GetActiveDocument()) : nullptr;
}

CKorvelView* AppTest::View() const
{
    CMainFrame* frame = Frame();
    return frame != nullptr ? dynamic_cast<CKorvelView*>(frame->GetActiveView()) : nullptr;
}

std::string AppTest::PathOf(const char* name) const { return m_dir.filePath(name).toStdString(); }

// The XDG_CONFIG_HOME set in SetUp plus a korvel folder, with a trailing slash so that file names
// can be appended.
std::string AppTest::AppDataDir() const { return m_dir.path().toStdString() + "/config/korvel/"; }

void AppTest::ExpectMenusReachable(ui_probe::Input& input)
{
    ASSERT_NE(Frame(), nullptr);
    QMainWindow* window = Frame()->GetMainWindow();
    // The window is placed at the screen's corner and shown active before its menu bar's titles
    // are compared in order.
    window->move(0, 0);
    ASSERT_TRUE(ui_probe::ShowActive(window));
    std::vector<std::string> titles;
    for (const ui_probe::MenuTitle& title : ui_probe::MenuTitlesOf(window->menuBar()))
        titles.push_back(title.text.toStdString());
    EXPECT_EQ(titles, (std::vector<std::string>{"&File", "&Draw", "&Edit", "M&odify", "Al&ign", "&Node", "Ima&ge",
                                                "Ne&sting", "&Tools", "&View", "&Measure", "&Layer", "Hel&p"}));

    const auto expectReachable = [&](const char* state) {
        std::string overlaps;
        for (const std::string& line : ui_probe::WidgetsOverBars(window)) overlaps += line + "\n";
        EXPECT_EQ(overlaps, "") << state;
        // The trace is set after the overlap check, so only the menu-opening checks carry it,
        // while the overlap check names the state through its own message.
        SCOPED_TRACE(state);
        ui_probe::ExpectEveryMenuOpens(window, input);
    };
    expectReachable("as started");
    // Each id is sent once to the frame as a WM_COMMAND, and the bars are checked again after the
    // posted layout events have run.
    for (UINT command : {korvel::ID_VIEW_RULERS, korvel::ID_VIEW_SNAPBAR, korvel::ID_VIEW_DCENTER})
        Frame()->SendMessage(WM_COMMAND, command, 0);
    // The layouts the switches ask for.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    expectReachable("rulers, snap bar and design centre switched");
}

// One curve of each kind (point, line, arc, circle, ellipse, Bezier, polyline, combined curve,
// closed loop and region), each given a new handle and returned to the caller as allocated with
// new.
std::vector<CGeCurve*> MakeEveryCurve()
{
    std::vector<CGeCurve*> curves;
    const double p[2] = {5.0, 6.0};
    curves.push_back(new CGePoint(p));
    const double a[2] = {10.0, 10.0}, b[2] = {60.0, 30.0};
    curves.push_back(new CGeLine(a, b));
    auto* arc = new CGeArc;
    const double c[2] = {40.0, 80.0};
    arc->CreateCSEAngle(c, 15.0, 0.25, 2.5);
    curves.push_back(arc);
    const double cc[2] = {100.0, 100.0};
    curves.push_back(new CGeCircle(cc, 20.0, 1));
    const double ce[2] = {150.0, 60.0};
    curves.push_back(new CGeEllipse(ce, 30.0, 12.0, 0.4, 0));
    double bez[4][2] = {{10.0, 150.0}, {40.0, 190.0}, {80.0, 140.0}, {120.0, 170.0}};
    auto* bezier = new CGeBezier;
    bezier->Create(4, bez);
    curves.push_back(bezier);
    const double poly[4][2] = {{20.0, 220.0}, {60.0, 240.0}, {90.0, 210.0}, {130.0, 250.0}};
    auto* polyline = new CGePolyline;
    polyline->Create(4, poly);
    curves.push_back(polyline);
    auto* comb = new CGeCombCurve;
    const double q0[2] = {150.0, 150.0}, q1[2] = {180.0, 150.0}, q2[2] = {180.0, 190.0};
    comb->AddTail(new CGeLine(q0, q1), 1);
    comb->AddTail(new CGeLine(q1, q2), 1);
    curves.push_back(comb);
    auto* loop = new CGeLoop;
    const double l0[2] = {150.0, 220.0}, l1[2] = {190.0, 220.0}, l2[2] = {170.0, 260.0};
    loop->AddTail(new CGeLine(l0, l1), 1);
    loop->AddTail(new CGeLine(l1, l2), 1);
    loop->AddTail(new CGeLine(l2, l0), 1);
    curves.push_back(loop);
    BOX2<double> box;
    box.xmin = 20.0, box.ymin = 20.0, box.xmax = 50.0, box.ymax = 45.0;
    curves.push_back(new CGeRegion(box));
    // Handles are made only after every curve is built.
    for (CGeCurve* curve : curves) curve->CreateNewHandle();
    return curves;
}

std::vector<unsigned char> RecordOf(CGeCurve* curve)
{
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        curve->Serialize(ar);
        ar.Close();
    }
    const auto size = static_cast<size_t>(file.GetLength());
    const BYTE* data = file.GetData();
    return std::vector<unsigned char>(data, data + size);
}

std::vector<std::uint32_t> AddCurveEntities(const std::vector<CGeCurve*>& curves)
{
    std::vector<std::uint32_t> handles;
    COLORREF colour = RGB(255, 0, 0);
    for (CGeCurve* curve : curves) {
        auto* entity = new CDbCurve(curve);
        entity->SetColor(colour);
        // Red stays 255 while green and blue step by 23 and 41 modulo 256, so neighbouring
        // entities differ: (255, 0, 0), then (255, 23, 41), then (255, 46, 82).
        colour = RGB(GetRValue(colour), (GetGValue(colour) + 23) & 0xFF, (GetBValue(colour) + 41) & 0xFF);
        CDBase::Instance()->AddTail(entity);
        // Each handle is read after AddTail.
        handles.push_back(entity->GetHandle());
    }
    return handles;
}

std::vector<unsigned char> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // A missing or unreadable file gives an empty vector; the extra parentheses keep the
    // declaration from parsing as a function.
    return std::vector<unsigned char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const std::vector<unsigned char>& bytes)
{
    // trunc replaces any earlier content of the file.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

bool Exists(const std::string& path) { return std::filesystem::exists(path); }

int CountFilesContaining(const std::string& folder, const std::string& text)
{
    int n = 0;
    std::error_code ec;
    // A folder that cannot be listed reports through ec rather than throwing, and counts 0; only
    // file names are matched, not contents.
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        if (entry.path().filename().string().find(text) != std::string::npos) ++n;
    return n;
}

}  // namespace korvel_test
