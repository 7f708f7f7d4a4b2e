// The whole program, started in-process as the executable starts it: its own
// home, application-data folder and registry profile in a temporary folder, a
// scripted prompt in place of the dialogs, InitInstance with its settings
// object, document version and layers, the main frame at a fixed size. For
// the targets that drive the program's own roads (open, draw, save, paste,
// Read In, the profile).
#pragma once

#include "app/KorvelApp.h"
#include "app/KorvelDoc.h"
#include "app/KorvelView.h"
#include "app/KorvelIds.h"
#include "app/MainFrame.h"
#include "app/ViewCmds.h"
#include "framework/looker/AppSlots.h"
#include "framework/looker/Looker.h"
#include "framework/looker/QVGlobal.h"
#include "framework/relayon/DBase.h"
#include "framework/relayon/Relayon.h"
#include "platform/ui/QtApp.h"
#include "platform/ui/ScriptedPrompt.h"

#include <QApplication>
#include <QMouseEvent>
#include <QSettings>
#include <QWidget>

#include <cstdio>
#include <dlfcn.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace fuzz {

inline std::vector<unsigned char> ReadFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool WriteFileBytes(const std::string& path, const unsigned char* data, std::size_t size)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    const bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

class ProgramRun {
public:
    // The folders of the run; the Qt application once per process, on the
    // offscreen platform unless another is named (the 3D view needs an
    // OpenGL context, which only a display such as xcb under Xvfb gives).
    explicit ProgramRun(const char* platform = "offscreen")
    {
        const char* tmp = std::getenv("TMPDIR");
        m_root = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/korvel-fuzz-program-" +
                 std::to_string(getpid());
        std::filesystem::create_directories(m_root + "/home");
        ::setenv("HOME", (m_root + "/home").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (m_root + "/config").c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", platform, 1);
        if (!AfxEnsureQtApplication()) std::abort();
        KeepPlugInsLoaded();
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(m_root + "/profile"));
    }
    ~ProgramRun()
    {
        Close();
        std::error_code ignored;
        std::filesystem::remove_all(m_root, ignored);
    }
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;

    // InitInstance as the executable runs it, with the file given on the
    // command line when there is one, the frame 900 x 700 with its layout
    // settled. False when the start failed.
    bool Start(const std::string& commandLineFile = {})
    {
        static char name[] = "korvel";
        m_commandLineFile = commandLineFile;
        m_argv = {name, m_commandLineFile.empty() ? nullptr : m_commandLineFile.data(), nullptr};
        m_app = std::make_unique<CKorvelApp>();
        m_app->m_argc = m_commandLineFile.empty() ? 1 : 2;
        m_app->m_argv = m_argv.data();
        if (!m_app->InitApplication() || !m_app->InitInstance() || View() == nullptr) return false;
        Frame()->GetWidget()->resize(900, 700);
        Frame()->RecalcLayout();
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
        gGetLooker()->UpdateViewRect();
        return true;
    }

    // Closes the main frame without the save question and ends the run; the
    // process is then as a new one for the next start.
    void Close()
    {
        if (m_app == nullptr) return;
        if (CKorvelDoc* doc = Doc()) doc->SetModifiedFlag(FALSE);
        if (m_app->m_pMainWnd != nullptr) m_app->m_pMainWnd->SendMessage(WM_CLOSE);
        m_app->ExitInstance();
        m_app.reset();
        looker::testing::ResetAppSlots();
        looker::testing::ResetQVGlobal();
    }

    CMainFrame* Frame() const { return m_app != nullptr ? dynamic_cast<CMainFrame*>(m_app->m_pMainWnd) : nullptr; }
    CKorvelDoc* Doc() const
    {
        CMainFrame* frame = Frame();
        return frame != nullptr ? dynamic_cast<CKorvelDoc*>(frame->GetActiveDocument()) : nullptr;
    }
    CKorvelView* View() const
    {
        CMainFrame* frame = Frame();
        return frame != nullptr ? dynamic_cast<CKorvelView*>(frame->GetActiveView()) : nullptr;
    }
    CRelayon* Relayon() const { return gGetRelayon(); }
    void Command(UINT id) { Frame()->SendMessage(WM_COMMAND, id, 0); }

    // File > New on an unmodified document: the database is empty.
    void NewDocument()
    {
        Doc()->SetModifiedFlag(FALSE);
        Command(ID_FILE_NEW);
        if (CDBase::Instance()->GetCount() != 0) std::abort();
    }
    // File > Open of the file name in the run's folder; false when a message
    // was shown (the file refused).
    bool Open(const std::string& name)
    {
        m_prompt.m_messages.clear();
        m_prompt.m_paths.push_back(CPathOf(name));
        Doc()->OnFileOpen();
        m_prompt.m_paths.clear();
        return m_prompt.m_messages.empty();
    }
    // File > Save As to name: the bytes written (empty when nothing was), and
    // false in written when a message was shown.
    std::vector<unsigned char> SaveAs(const std::string& name, bool& written)
    {
        std::filesystem::remove(PathOf(name));
        m_prompt.m_messages.clear();
        Doc()->SetModifiedFlag(TRUE);
        m_prompt.m_paths.push_back(CPathOf(name));
        Doc()->OnFileSaveAs();
        m_prompt.m_paths.clear();
        written = m_prompt.m_messages.empty();
        return ReadFileBytes(PathOf(name));
    }
    // The 2D repaint, View All to its last animation step, and a repaint.
    void RepaintAndViewAll()
    {
        View()->RedrawScreen();
        Command(korvel::ID_VIEW_ALL);
        Frame()->KillTimer(korvel::kTimerViewCommand);
        for (int tick = 0; tick < 12; ++tick) Frame()->SendMessage(WM_TIMER, korvel::kTimerViewCommand, 0);
        View()->RedrawScreen();
    }
    // The drawing saved: Save As writes a document that reads.
    void SaveMustRead()
    {
        bool written = false;
        const std::vector<unsigned char> saved = SaveAs("out.zdc", written);
        if (!written) {
            std::fprintf(stderr, "save failed: %s\n", m_prompt.m_messages.empty() ? "" : m_prompt.m_messages[0].ToUtf8().c_str());
            std::abort();
        }
        if (!CKorvelDoc::CheckDocumentBytes(saved)) {
            std::fprintf(stderr, "the saved document (%zu bytes) does not read\n", saved.size());
            std::abort();
        }
    }

    // Mouse input straight to the view's widget (the frame is not shown under
    // the offscreen platform).
    void Mouse(QEvent::Type type, QPoint at, Qt::MouseButton button)
    {
        QWidget* widget = View()->GetWidget();
        const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::MouseButtons(button) : Qt::NoButton;
        QMouseEvent event(type, QPointF(at), QPointF(widget->mapToGlobal(at)), button, held, Qt::NoModifier);
        QApplication::sendEvent(widget, &event);
    }

    // The outline moved with the mouse (moves of more than two pixels redraw
    // it), then placed by a click.
    void MoveAndPlace()
    {
        for (const QPoint at : {QPoint(200, 200), QPoint(260, 230), QPoint(300, 300)})
            Mouse(QEvent::MouseMove, at, Qt::NoButton);
        Mouse(QEvent::MouseButtonPress, QPoint(300, 300), Qt::LeftButton);
        Mouse(QEvent::MouseButtonRelease, QPoint(300, 300), Qt::LeftButton);
    }

    std::string PathOf(const std::string& name) const { return m_root + "/" + name; }
    CString CPathOf(const std::string& name) const { return CString::FromUtf8(PathOf(name)); }
    std::string AppDataDir() const { return m_root + "/config/korvel/"; }
    std::string ProfileDir() const { return m_root + "/profile"; }

    CScriptedPrompt m_prompt;

private:
    // The plug-in modules of the program's folder held loaded for the whole
    // process: the program unloads them when it ends, and the fuzzer's
    // coverage counters of an unloaded module would then point to nothing.
    static void KeepPlugInsLoaded()
    {
        std::error_code ec;
        const std::filesystem::path folder = std::filesystem::read_symlink("/proc/self/exe", ec).parent_path();
        for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
            const std::string name = entry.path().filename().string();
            const bool module = name.size() > 3 && name.rfind("lib", 0) != 0 &&
                                (name.ends_with(".so") || name.ends_with(".mlp"));
            if (module) (void)dlopen(entry.path().c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
        }
    }

    std::string m_root;
    std::string m_commandLineFile;
    std::vector<char*> m_argv;
    std::unique_ptr<CKorvelApp> m_app;
};

}  // namespace fuzz
