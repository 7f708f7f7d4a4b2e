/*
 * Checks a main window's menu bar: each visible menu title must be the widget under its own
 * centre, and must open its menu both on a click and on Alt plus its mnemonic. Input comes through
 * one of two Input kinds: QtInput hands QTest events straight to a Qt window, while XServerInput
 * injects them with XTEST so the X server routes them as it would a user's. WidgetsOverBars
 * separately lists visible widgets lying over the menu, tool or status bars. ShowActive is meant
 * to run before ExpectEveryMenuOpens, so that titles are located on an exposed, active window.
 */
#include "testing/ui/MenuBarProbe.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>
#include <QWindow>

#include <gtest/gtest.h>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cstdlib>

namespace ui_probe {

namespace {

constexpr int kWaitMs = 3000;

// The widget's rectangle in screen coordinates: its top-left corner is mapped to global and its
// size is kept, so widgets with different parents can be compared.
QRect GlobalRect(const QWidget* widget) { return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size()); }

// Builds a one-line label for failure messages, e.g. "QMenuBar 'bar' at 10,30 size 800x24". A null
// widget gives "nothing", because widgetAt and activePopupWidget can return null.
std::string Describe(const QWidget* widget)
{
    if (widget == nullptr) return "nothing";
    const QRect r = GlobalRect(widget);
    std::string text = widget->metaObject()->className();
    if (!widget->objectName().isEmpty()) text += " '" + widget->objectName().toStdString() + "'";
    if (!widget->windowTitle().isEmpty()) text += " \"" + widget->windowTitle().toStdString() + "\"";
    return text + " at " + std::to_string(r.x()) + "," + std::to_string(r.y()) + " size " + std::to_string(r.width()) +
           "x" + std::to_string(r.height());
}

// True when ancestor is the widget itself or any of its parents. WidgetsOverBars tests both
// directions, so a bar's own children and the containers holding the bar are not reported as
// overlapping it.
bool IsWithin(const QWidget* widget, const QWidget* ancestor)
{
    for (const QWidget* w = widget; w != nullptr; w = w->parentWidget())
        if (w == ancestor) return true;
    return false;
}

// Closing a submenu can leave its parent menu as the active popup, so popups are closed until none
// is left. The guard of 8 stops a popup that keeps reopening. Posted events and deferred deletions
// are then run, so the next check starts with no popup pending.
void CloseAnyPopup()
{
    for (int guard = 0; guard < 8; ++guard) {
        QWidget* popup = QApplication::activePopupWidget();
        if (popup == nullptr) break;
        popup->close();
        QCoreApplication::processEvents();
    }
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// False if another menu becomes the active popup, or if nothing opens within kWaitMs.
bool WaitForPopup(const QMenu* menu)
{
    return QTest::qWaitFor([menu] { return QApplication::activePopupWidget() == menu; }, kWaitMs);
}

class QtInput : public Input {
public:
    explicit QtInput(QMainWindow* window) : m_window(window) {}

    void Click(QPoint global) override
    {
        // The top-level window under the point takes the click, as the screen would give it.
        QWindow* target = QGuiApplication::topLevelAt(global);
        // When no top-level window of the program lies under the point, the click goes to the main
        // window at that point's local coordinates.
        if (target == nullptr) target = m_window->windowHandle();
        QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, target->mapFromGlobal(global));
    }

    void AltKey(int qtKey) override
    {
        // Keys follow focus rather than the pointer, so they go to the focus window, falling back
        // to the main window.
        QWindow* target = QGuiApplication::focusWindow();
        if (target == nullptr) target = m_window->windowHandle();
        QTest::keyClick(target, static_cast<Qt::Key>(qtKey), Qt::AltModifier);
    }

private:
    QMainWindow* m_window;
};

constexpr xcb_keysym_t kKeysymAltL = 0xffe9;

// Counts the input events of one kind that reach the program's windows (the first
// receiver of every event the window system delivers).
class WindowEventCounter : public QObject {
public:
    explicit WindowEventCounter(QEvent::Type type) : m_type(type)
    {
        // An application-wide filter sees each event before its receiver does, so events are
        // counted whichever window gets them.
        QCoreApplication::instance()->installEventFilter(this);
    }
    ~WindowEventCounter() override { QCoreApplication::instance()->removeEventFilter(this); }
    bool eventFilter(QObject* receiver, QEvent* e) override
    {
        // Only QWindow receivers are counted, so an event that Qt passes on to widgets is counted
        // once.
        if (e->type() == m_type && receiver->isWindowType()) ++m_count;
        // Returning false lets every event reach its receiver, so counting never changes what the
        // program does.
        return false;
    }
    int Count() const { return m_count; }

private:
    QEvent::Type m_type;
    int m_count = 0;
};

// Fake input events sent to the X server, which routes them as it routes a user's.
// The server handles requests in order, so only the last event of a gesture is
// waited for: it reaches the program after the others.
class XServerInput : public Input {
public:
    explicit XServerInput(xcb_connection_t* connection) : m_connection(connection)
    {
        // The root window of the first screen; fake pointer coordinates are given relative to it.
        m_root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    }

    void Click(QPoint global) override
    {
        // The counter exists before any event is sent, so a release delivered early is not missed.
        // Its destructor removes the filter when the gesture ends.
        const WindowEventCounter releases(QEvent::MouseButtonRelease);
        // The pointer is moved first so that the press of button 1 lands at the point.
        Fake(XCB_MOTION_NOTIFY, 0, global);
        Fake(XCB_BUTTON_PRESS, 1, global);
        Fake(XCB_BUTTON_RELEASE, 1, global);
        EXPECT_TRUE(QTest::qWaitFor([&] { return releases.Count() > 0; }, kWaitMs))
            << "the click at " << global.x() << "," << global.y() << " reached a window of the program";
    }

    void AltKey(int qtKey) override
    {
        const xcb_keycode_t alt = KeycodeOf(kKeysymAltL);
        const xcb_keycode_t key = KeycodeOf(KeysymOf(qtKey));
        // An ASSERT failure returns from AltKey, so no event is sent when either keycode is
        // missing.
        ASSERT_NE(alt, 0) << "no key code for Alt";
        ASSERT_NE(key, 0) << "no key code for Qt key " << qtKey;
        const WindowEventCounter releases(QEvent::KeyRelease);
        // The chord is nested as a user types it: Alt down, key down, key up, Alt up. Two
        // releases, of the key and of Alt, are then waited for.
        Fake(XCB_KEY_PRESS, alt, {});
        Fake(XCB_KEY_PRESS, key, {});
        Fake(XCB_KEY_RELEASE, key, {});
        Fake(XCB_KEY_RELEASE, alt, {});
        EXPECT_TRUE(QTest::qWaitFor([&] { return releases.Count() >= 2; }, kWaitMs))
            << "Alt with Qt key " << qtKey << " reached a window of the program";
    }

private:
    void Fake(uint8_t type, uint8_t detail, QPoint global)
    {
        xcb_test_fake_input(m_connection, type, detail, XCB_CURRENT_TIME, m_root, static_cast<int16_t>(global.x()),
                            static_cast<int16_t>(global.y()), XCB_NONE);
        // Without the flush, xcb would keep the request in its buffer and the wait would time out.
        xcb_flush(m_connection);
    }

    // Letters and digits: the keysym is the lower-case character.
    static xcb_keysym_t KeysymOf(int qtKey)
    {
        // For example, Qt::Key_F becomes 'f'. Other keys pass unchanged: Qt::Key_5 is the code of
        // '5', which is also its keysym.
        if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) return static_cast<xcb_keysym_t>('a' + (qtKey - Qt::Key_A));
        return static_cast<xcb_keysym_t>(qtKey);
    }

    // Fetches the map of every keycode from min_keycode to max_keycode, each with
    // keysyms_per_keycode columns. Returns the first keycode that holds the keysym in any column,
    // or 0 when none does or the request fails.
    xcb_keycode_t KeycodeOf(xcb_keysym_t keysym)
    {
        const xcb_setup_t* setup = xcb_get_setup(m_connection);
        const int first = setup->min_keycode;
        const int count = setup->max_keycode - first + 1;
        xcb_get_keyboard_mapping_reply_t* reply = xcb_get_keyboard_mapping_reply(
            m_connection, xcb_get_keyboard_mapping(m_connection, setup->min_keycode, static_cast<uint8_t>(count)),
            nullptr);
        if (reply == nullptr) return 0;
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply);
        const int perCode = reply->keysyms_per_keycode;
        xcb_keycode_t found = 0;
        for (int k = 0; k < count && found == 0; ++k)
            for (int j = 0; j < perCode && found == 0; ++j)
                if (syms[k * perCode + j] == keysym) found = static_cast<xcb_keycode_t>(first + k);
        // The reply is allocated by xcb and freed with free.
        std::free(reply);
        return found;
    }

    xcb_connection_t* m_connection;
    xcb_window_t m_root = 0;
};

}  // namespace

// Skips actions without a menu and hidden ones. Each title's centre is in global coordinates, and
// its key comes from the '&' in its text (e.g. "&File" gives Qt::Key_F), or 0 when it has none.
std::vector<MenuTitle> MenuTitlesOf(QMenuBar* bar)
{
    std::vector<MenuTitle> titles;
    if (bar == nullptr) return titles;
    for (QAction* action : bar->actions()) {
        if (action->menu() == nullptr || !action->isVisible()) continue;
        const QRect r = bar->actionGeometry(action);
        const QKeySequence mnemonic = QKeySequence::mnemonic(action->text());
        const int key = mnemonic.isEmpty() ? 0 : mnemonic[0].key();
        titles.push_back({action->text(), action->menu(), bar->mapToGlobal(r.center()), key});
    }
    return titles;
}

std::vector<std::string> WidgetsOverBars(QMainWindow* window)
{
    std::vector<const QWidget*> bars;
    if (QWidget* menu = window->menuWidget(); menu != nullptr && menu->isVisible()) bars.push_back(menu);
    // Only tool bars whose parent is the window itself are checked.
    for (QToolBar* bar : window->findChildren<QToolBar*>())
        if (bar->isVisible() && bar->parentWidget() == window) bars.push_back(bar);
    if (QStatusBar* status = window->findChild<QStatusBar*>(); status != nullptr && status->isVisible())
        bars.push_back(status);

    std::vector<std::string> overlaps;
    for (const QWidget* bar : bars) {
        const QRect barRect = GlobalRect(bar);
        for (const QWidget* widget : window->findChildren<QWidget*>()) {
            if (!widget->isVisible() || IsWithin(widget, bar) || IsWithin(bar, widget)) continue;
            if (GlobalRect(widget).intersects(barRect)) overlaps.push_back(Describe(widget) + " over " + Describe(bar));
        }
    }
    return overlaps;
}

std::unique_ptr<Input> MakeQtInput(QMainWindow* window) { return std::make_unique<QtInput>(window); }

std::unique_ptr<Input> MakeXServerInput()
{
    // Returns null when the program is not running on X11, or when the server lacks XTEST; the
    // version query serves as the presence check.
    auto* x11 = qApp != nullptr ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (x11 == nullptr || x11->connection() == nullptr) return nullptr;
    xcb_connection_t* connection = x11->connection();
    xcb_test_get_version_reply_t* version =
        xcb_test_get_version_reply(connection, xcb_test_get_version(connection, 2, 1), nullptr);
    if (version == nullptr) return nullptr;
    std::free(version);
    return std::make_unique<XServerInput>(connection);
}

bool ShowActive(QMainWindow* window)
{
    window->show();
    window->raise();
    window->activateWindow();
    // False if the window is not exposed, or not active, within kWaitMs.
    return QTest::qWaitForWindowExposed(window, kWaitMs) && QTest::qWaitForWindowActive(window, kWaitMs);
}

void ExpectEveryMenuOpens(QMainWindow* window, Input& input)
{
    auto* bar = qobject_cast<QMenuBar*>(window->menuWidget());
    ASSERT_NE(bar, nullptr) << "the window has no menu bar";
    const std::vector<MenuTitle> titles = MenuTitlesOf(bar);
    ASSERT_FALSE(titles.empty()) << "the menu bar has no menus";
    for (const MenuTitle& title : titles) {
        const std::string name = title.text.toStdString();
        QWidget* at = QApplication::widgetAt(title.centre);
        // Any other widget here means something covers the title, so a click there could not reach
        // the bar.
        EXPECT_EQ(at, bar) << name << ": the widget at the title's centre is " << Describe(at);

        // Closing first ensures that a popup left over from earlier cannot take the click.
        CloseAnyPopup();
        input.Click(title.centre);
        EXPECT_TRUE(WaitForPopup(title.menu))
            << name << " opens on a click on its title; active popup: " << Describe(QApplication::activePopupWidget());
        CloseAnyPopup();

        EXPECT_NE(title.mnemonicKey, 0) << name << " has a mnemonic";
        // A title with no mnemonic fails the expectation above and skips the key check.
        if (title.mnemonicKey == 0) continue;
        // Key events go to the focus window, so the main window is made active again before the
        // chord is sent.
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window, kWaitMs)) << name << ": the window is active for its key";
        input.AltKey(title.mnemonicKey);
        EXPECT_TRUE(WaitForPopup(title.menu))
            << name << " opens on Alt with its mnemonic; active popup: " << Describe(QApplication::activePopupWidget());
        CloseAnyPopup();
    }
}

}  // namespace ui_probe
