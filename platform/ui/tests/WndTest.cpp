/*
 * Tests the CWnd layer on Qt. A sent message runs at once, while a posted one waits for the event
 * loop. Timers tick until killed and may destroy their own window. Dropped files reach the handler
 * only after DragAcceptFiles, and DragQueryFile reports counts and lengths and truncates.
 * Destroying a window reaches its child, and client size and visibility follow Create and
 * ShowWindow. CProbeWnd appends one string to its log for each handler it runs, so tests compare
 * call order as a list.
 */
#include "platform/ui/QtApp.h"
#include "platform/ui/Wnd.h"

#include <QCoreApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QTest>
#include <QUrl>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

namespace {

class CProbeWnd : public CWnd {
public:
  std::vector<std::string> log;
  int timerTicks = 0;
  // When set, the window destroys itself on a timer tick and its object is deleted in
  // PostNcDestroy, so only a heap-allocated window may set it.
  bool destroyOnTimer = false;
  // Points to a flag the destructor raises, so a test can see that the object was deleted.
  bool* pDestroyed = nullptr;

  ~CProbeWnd() override {
    if (pDestroyed != nullptr) *pDestroyed = true;
  }

  LRESULT OnPing(WPARAM wParam, LPARAM) {
    log.push_back("ping" + std::to_string(wParam));
    return 0;
  }
  void OnTimer(UINT_PTR nIDEvent) {
    log.push_back("timer" + std::to_string(nIDEvent));
    ++timerTicks;
    if (destroyOnTimer) DestroyWindow();
  }
  void OnDropFiles(HDROP hDrop) {
    // A count query, with index 0xFFFFFFFF and no buffer, gives the number of files; each file is
    // then read into the buffer in turn.
    const UINT count = DragQueryFile(hDrop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
      wchar_t buffer[260];
      DragQueryFile(hDrop, i, buffer, 260);
      log.push_back("drop:" + CString(buffer).ToUtf8());
    }
    // The drop handle is released after all paths have been read.
    DragFinish(hDrop);
  }
  void OnDestroy() { log.push_back("destroy"); }

protected:
  void PostNcDestroy() override {
    // Deletes the object only when destroyOnTimer is set; windows on the stack or held as members
    // are destroyed without deletion.
    if (destroyOnTimer) delete this;
  }

  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CProbeWnd, CWnd)
  ON_MESSAGE(WM_USER + 1, &CProbeWnd::OnPing)
  ON_WM_TIMER()
  ON_WM_DROPFILES()
  ON_WM_DESTROY()
END_MESSAGE_MAP()

// Qt delivers a drop to the widget that accepted the drag's entry.
void DropFiles(QWidget* pWidget, const QStringList& paths) {
  QMimeData mime;
  QList<QUrl> urls;
  for (const QString& path : paths) urls << QUrl::fromLocalFile(path);
  mime.setUrls(urls);
  // The entry event carries the same mime data as the drop that follows; its position and buttons
  // play no part in the checks.
  QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(pWidget, &enter);
  QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(pWidget, &drop);
}

class WndTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(AfxEnsureQtApplication());
    // Every test starts with this top-level window of 100 by 80 already created, with no parent.
    ASSERT_TRUE(wnd.Create(nullptr, L"probe", 0, RECT{0, 0, 100, 80}, nullptr, 0));
  }
  void TearDown() override { wnd.DestroyWindow(); }
  CProbeWnd wnd;
};

TEST_F(WndTest, SendMessageRunsAtOncePostMessageLater) {
  wnd.SendMessage(WM_USER + 1, 1, 0);
  ASSERT_EQ(wnd.log.size(), 1u);
  // PostMessage returns true once the message is queued.
  ASSERT_TRUE(wnd.PostMessage(WM_USER + 1, 2, 0));
  EXPECT_EQ(wnd.log.size(), 1u) << "a posted message must wait for the event loop";
  wnd.SendMessage(WM_USER + 1, 3, 0);
  // Delivering posted events runs ping2 last, after ping3 even though ping3 was sent later.
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(wnd.log, (std::vector<std::string>{"ping1", "ping3", "ping2"}));
}

TEST_F(WndTest, PostMessageToAWindowWithoutWidgetFails) {
  // This window was never created, so it has no widget to post to.
  CProbeWnd loose;
  EXPECT_FALSE(loose.PostMessage(WM_USER + 1, 1, 0));
}

TEST_F(WndTest, TimerDeliversOnTimerUntilKilled) {
  // SetTimer returns the timer's id.
  EXPECT_EQ(wnd.SetTimer(7, 10), 7u);
  EXPECT_TRUE(QTest::qWaitFor([&] { return wnd.timerTicks >= 2; }, 5000));
  EXPECT_EQ(wnd.log.front(), "timer7");
  EXPECT_TRUE(wnd.KillTimer(7));
  // Killing the same id a second time returns false.
  EXPECT_FALSE(wnd.KillTimer(7)) << "a killed timer is gone";
  // A timer of a longer period started now ticks after any tick the killed one had due
  // (Qt fires timers in the order they fall due).
  const std::size_t killedAt = wnd.log.size();
  EXPECT_EQ(wnd.SetTimer(8, 30), 8u);
  // Waits until the newest log entry comes from timer 8.
  EXPECT_TRUE(QTest::qWaitFor([&] { return wnd.log.back() == "timer8"; }, 5000));
  EXPECT_TRUE(wnd.KillTimer(8));
  // Only ticks of timer 8 came after the kill, none of timer 7.
  EXPECT_EQ(std::vector<std::string>(wnd.log.begin() + static_cast<std::ptrdiff_t>(killedAt), wnd.log.end()),
            std::vector<std::string>{"timer8"});
}

TEST_F(WndTest, WindowDestroyedFromItsOwnTimerTick) {
  bool destroyed = false;
  // The window is heap-allocated, as deletion in PostNcDestroy requires.
  auto* pWnd = new CProbeWnd;
  pWnd->destroyOnTimer = true;
  pWnd->pDestroyed = &destroyed;
  ASSERT_TRUE(pWnd->Create(nullptr, L"self", 0, RECT{0, 0, 10, 10}, nullptr, 0));
  pWnd->SetTimer(93, 10);
  EXPECT_TRUE(QTest::qWaitFor([&] { return destroyed; }, 5000));
  // Deferred deletions run without touching the deleted window.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
}

TEST_F(WndTest, DroppedFilesReachTheHandlerInDropOrder) {
  wnd.DragAcceptFiles(TRUE);
  // A path with a space arrives as given, and the paths arrive in the order they were dropped.
  DropFiles(wnd.GetWidget(), {"/tmp/a.zdc", "/tmp/b c.ai"});
  EXPECT_EQ(wnd.log, (std::vector<std::string>{"drop:/tmp/a.zdc", "drop:/tmp/b c.ai"}));
}

TEST_F(WndTest, DropIgnoredUnlessFilesAccepted) {
  // Without DragAcceptFiles the drop reaches no handler.
  DropFiles(wnd.GetWidget(), {"/tmp/a.zdc"});
  EXPECT_TRUE(wnd.log.empty());
}

// Records the raw results of several DragQueryFile calls made on one drop.
class CTruncatingWnd : public CWnd {
public:
  std::vector<UINT> results;
  std::wstring shortCopy;
  void OnDropFiles(HDROP hDrop) {
    results.push_back(DragQueryFile(hDrop, 0xFFFFFFFF, nullptr, 0));  // count
    results.push_back(DragQueryFile(hDrop, 0, nullptr, 0));           // length of the first path
    results.push_back(DragQueryFile(hDrop, 5, nullptr, 0));           // past the end
    wchar_t buffer[5];
    results.push_back(DragQueryFile(hDrop, 0, buffer, 5));  // cut to 4 characters
    shortCopy = buffer;
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CTruncatingWnd, CWnd)
  ON_WM_DROPFILES()
END_MESSAGE_MAP()

TEST_F(WndTest, DragQueryFileCountsLengthsAndTruncates) {
  CTruncatingWnd target;
  ASSERT_TRUE(target.Create(nullptr, nullptr, 0, RECT{0, 0, 10, 10}, nullptr, 0));
  target.DragAcceptFiles(TRUE);
  DropFiles(target.GetWidget(), {"/tmp/abcdef"});
  // For "/tmp/abcdef" the results are one file and eleven characters, then 0 for index 5, which is
  // past the only file. When the buffer holds 5, 4 characters are copied, because one slot keeps
  // the terminator.
  EXPECT_EQ(target.results, (std::vector<UINT>{1, 11, 0, 4}));
  EXPECT_EQ(target.shortCopy, L"/tmp");
  // A null drop handle counts no files.
  EXPECT_EQ(DragQueryFile(nullptr, 0xFFFFFFFF, nullptr, 0), 0u);
  target.DestroyWindow();
}

TEST_F(WndTest, DestroyWindowSendsDestroyToParentThenChildren) {
  CProbeWnd child;
  // The child gets id 42 under wnd, and GetDlgItem finds it again by that id.
  ASSERT_TRUE(child.Create(nullptr, nullptr, WS_CHILD, RECT{0, 0, 10, 10}, &wnd, 42));
  EXPECT_EQ(wnd.GetDlgItem(42), &child);
  EXPECT_EQ(child.GetParent(), &wnd);
  // Destroying the parent destroys the child as well: each logs one destroy, and the child's
  // handle is cleared.
  wnd.DestroyWindow();
  EXPECT_EQ(wnd.log, (std::vector<std::string>{"destroy"}));
  EXPECT_EQ(child.log, (std::vector<std::string>{"destroy"}));
  EXPECT_EQ(child.m_hWnd, nullptr);
  // The old handle of wnd no longer names a window.
  EXPECT_FALSE(IsWindow(wnd.m_hWnd));
}

TEST_F(WndTest, ClientRectAndShowState) {
  RECT rect{};
  wnd.GetClientRect(&rect);
  EXPECT_EQ(rect.right - rect.left, 100);
  EXPECT_EQ(rect.bottom - rect.top, 80);
  // ShowWindow returns the previous visibility. It is false here, since the window is still hidden
  // after Create, and true once the window has been shown.
  EXPECT_FALSE(wnd.ShowWindow(SW_SHOW));
  EXPECT_TRUE(wnd.IsWindowVisible());
  EXPECT_TRUE(wnd.ShowWindow(SW_HIDE));
  EXPECT_FALSE(wnd.IsWindowVisible());
}

}  // namespace
