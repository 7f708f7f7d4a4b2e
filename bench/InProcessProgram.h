// The program started in-process for benchmarks, once for all of them, in a
// folder of its own (home, settings and registry profile), its main frame at
// the given size. Run on Qt's offscreen platform.
#pragma once

#include "app/KorvelApp.h"
#include "app/KorvelView.h"
#include "app/MainFrame.h"
#include "framework/looker/AppSlots.h"
#include "framework/looker/Looker.h"
#include "framework/looker/QVGlobal.h"
#include "framework/relayon/DBase.h"
#include "platform/ui/QtApp.h"

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <QWidget>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace bench {

// Owns the temporary folder, the argument strings and the application; Start must return true
// before view is used, and Stop undoes it.
struct InProcessProgram {
    QTemporaryDir dir;
    std::vector<std::string> args{"korvel"};
    // Points into the strings of args and ends with a null entry, so args must not change once
    // Start has filled it.
    std::vector<char*> argv;
    std::unique_ptr<CKorvelApp> app;
    CKorvelView* view = nullptr;

    bool Start(int width, int height)
    {
        if (!dir.isValid()) return false;
        const std::string root = dir.path().toStdString();
        // HOME and XDG_CONFIG_HOME point into the temporary folder before the Qt application is
        // ensured.
        std::filesystem::create_directories(root + "/home");
        ::setenv("HOME", (root + "/home").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
        if (!AfxEnsureQtApplication()) return false;
        // User-scope settings in the native format then go under the folder's profile path.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.filePath("profile"));
        for (std::string& s : args) argv.push_back(s.data());
        argv.push_back(nullptr);
        app = std::make_unique<CKorvelApp>();
        // The count covers only the strings, not the null end of argv.
        app->m_argc = static_cast<int>(args.size());
        app->m_argv = argv.data();
        if (!app->InitApplication() || !app->InitInstance()) return false;
        auto* frame = dynamic_cast<CMainFrame*>(app->m_pMainWnd);
        if (frame == nullptr) return false;
        view = dynamic_cast<CKorvelView*>(frame->GetActiveView());
        if (view == nullptr) return false;
        frame->GetWidget()->resize(width, height);
        frame->RecalcLayout();
        // Pending events are processed three times after the resize and layout.
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
        // Success also needs the global looker and a living database.
        return gGetLooker() != nullptr && CDBase::IsLiving();
    }

    void Stop()
    {
        // Does nothing when Start never made an application or Stop already ran, since app is
        // reset below.
        if (app == nullptr) return;
        if (app->m_pMainWnd != nullptr) app->m_pMainWnd->SendMessage(WM_CLOSE);
        app->ExitInstance();
        app.reset();
        // The app slots and globals are reset only after the application is destroyed.
        looker::testing::ResetAppSlots();
        looker::testing::ResetQVGlobal();
    }
};

}  // namespace bench
