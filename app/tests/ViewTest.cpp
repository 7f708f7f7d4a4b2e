// The drawing view: the 2D picture of the document and the frame-rate measure.
#include "AppFixture.h"

#include "app/KorvelIds.h"
#include "app/QVMemDC.h"
#include "framework/db/DbCurve.h"
#include "framework/looker/AppSlots.h"
#include "framework/looker/Looker.h"
#include "framework/looker/QVGlobal.h"
#include "framework/looker/WorkArea.h"
#include "framework/panora/DesignCentral.h"
#include "framework/relayon/DBase.h"
#include "geometry/shapes2d/GeCircle.h"
#include "geometry/shapes2d/GeLine.h"
#include "platform/ui/QtDC.h"

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QTest>
#include <QWidget>

#include <array>
#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

using namespace korvel_test;

namespace {

COLORREF PixelAt(const QImage& image, const CPoint& p)
{
    const QColor c = image.pixelColor(p.x, p.y);
    return RGB(c.red(), c.green(), c.blue());
}

// Whether the colour shows within one pixel of p (lines may round either way).
bool ShowsNear(const QImage& image, const CPoint& p, COLORREF colour)
{
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const CPoint q(p.x + dx, p.y + dy);
            if (q.x >= 0 && q.y >= 0 && q.x < image.width() && q.y < image.height() && PixelAt(image, q) == colour)
                return true;
        }
    return false;
}

class ViewTest : public AppTest {};

TEST_F(ViewTest, TwoDimensionalViewShowsTheDocumentsCurves)
{
    ASSERT_TRUE(Start());
    // The view only gets its final client size once the layout has run after the resize, so the
    // size checks below need both calls.
    Frame()->GetWidget()->resize(900, 700);
    Frame()->RecalcLayout();
    CKorvelView* view = View();
    ASSERT_NE(view, nullptr);
    RECT client{};
    view->GetClientRect(&client);
    ASSERT_GT(client.right, 100);
    ASSERT_GT(client.bottom, 100);

    const COLORREF lineColour = RGB(255, 0, 0), circleColour = RGB(0, 255, 0);
    // The line runs from (20, 50) to (180, 50), and the circle has centre (100, 150) and radius
    // 40, so it spans y 110 to 190. Both fit inside the 0 to 200 box zoomed to below.
    const double a[2] = {20.0, 50.0}, b[2] = {180.0, 50.0}, centre[2] = {100.0, 150.0};
    auto* line = new CDbCurve(new CGeLine(a, b));
    line->SetColor(lineColour);
    auto* circle = new CDbCurve(new CGeCircle(centre, 40.0, 1));
    circle->SetColor(circleColour);
    // Both curves go into the document database that the view draws from. The line is taken out
    // again and deleted further down.
    CDBase::Instance()->AddTail(line);
    CDBase::Instance()->AddTail(circle);
    CLooker* looker = gGetLooker();
    ASSERT_NE(looker, nullptr);
    // Refreshes the looker's view rectangle from the resized view before the zoom uses it.
    looker->UpdateViewRect();
    BOX2<double> box;
    box.xmin = 0.0, box.ymin = 0.0, box.xmax = 200.0, box.ymax = 200.0;
    ASSERT_TRUE(looker->ZoomBox(box));

    // The screen image, paint count and frame rate are read only after this paint.
    view->RedrawScreen();
    const QImage& image = view->GetScreenImage();
    ASSERT_FALSE(image.isNull());
    const int paints = view->GetPaintCount();
    EXPECT_GT(paints, 0);
    EXPECT_GT(view->GetFrameRate(), 0);

    // Dense samples along both curves land on their colours.
    int lineHits = 0, circleHits = 0;
    // 21 samples for i = 0 to 20 include both ends of the line. For the circle, t runs from 0 to
    // 2π, so the first and last samples fall on the same point. Every sample must hit, hence 21.
    for (int i = 0; i <= 20; ++i) {
        const double p[2] = {a[0] + (b[0] - a[0]) * i / 20.0, a[1]};
        CPoint pixel;
        looker->WorldtoScreen2D(p, pixel);
        lineHits += ShowsNear(image, pixel, lineColour) ? 1 : 0;
        // Reuses i for an angle, so the circle is sampled every 18 degrees.
        const double t = 2.0 * M_PI * i / 20.0;
        const double q[2] = {centre[0] + 40.0 * std::cos(t), centre[1] + 40.0 * std::sin(t)};
        looker->WorldtoScreen2D(q, pixel);
        circleHits += ShowsNear(image, pixel, circleColour) ? 1 : 0;
    }
    EXPECT_EQ(lineHits, 21);
    EXPECT_EQ(circleHits, 21);
    // Away from the curves the background shows.
    const double empty[2] = {100.0, 100.0};
    CPoint pixel;
    looker->WorldtoScreen2D(empty, pixel);
    EXPECT_EQ(PixelAt(image, pixel), gGetQVGlobal()->m_crBackground);

    // A deleted entity is gone after the next paint.
    CDBase::Instance()->Remove(line);
    delete line;
    view->RedrawScreen();
    // (100, 50) is the midpoint of the removed line.
    const double mid[2] = {100.0, 50.0};
    looker->WorldtoScreen2D(mid, pixel);
    EXPECT_FALSE(ShowsNear(view->GetScreenImage(), pixel, lineColour));
}

// The rate is the reciprocal of the seconds per frame. 0.25 s gives 4 and 1 s gives 1, while 10 s
// gives 0.1, which the rows expect as 0. Zero, negative, NaN and near-zero durations must all give
// kMaxFrameRate rather than a division result.
TEST(FrameRate, NeverDividesByZero)
{
    struct Row {
        const char* label;
        double seconds;
        int rate;
    };
    const Row rows[] = {
        {"quarter second", 0.25, 4},
        {"a second", 1.0, 1},
        {"ten seconds", 10.0, 0},
        {"too quick to measure", 0.0, CKorvelView::kMaxFrameRate},
        {"negative clock step", -0.001, CKorvelView::kMaxFrameRate},
        {"not a number", std::numeric_limits<double>::quiet_NaN(), CKorvelView::kMaxFrameRate},
        {"tiny", 1e-12, CKorvelView::kMaxFrameRate},
    };
    for (const Row& row : rows) EXPECT_EQ(CKorvelView::FrameRateOf(row.seconds), row.rate) << row.label;
}

// The last two arguments are 200 by 150 per sheet. At 1:1 the 400 x 300 box needs 2 x 2 = 4
// sheets, and at factor 2 the 800 x 600 print needs 4 x 4 = 16. One millimetre over, 401 needs 3
// columns by 2 rows = 6. Zero sizes, a zero factor and a NaN factor are each expected to give a
// single page.
TEST(PrintPages, TilesThePageBoxPrintedAtTheFactor)
{
    // The factor is paper per model: at 2 the 400 x 300 box prints 800 x 600.
    struct Row {
        const char* label;
        int mode;
        double factor, width, height;
        int pages;
    };
    const Row rows[] = {
        {"1:1", 2, 1.0, 400.0, 300.0, 4},    {"fit to paper", 0, 1.0, 400.0, 300.0, 1},
        {"2:1", 13, 2.0, 400.0, 300.0, 16},  {"1:2", 3, 0.5, 400.0, 300.0, 1},
        {"one mm over", 2, 1.0, 401.0, 300.0, 6}, {"zero width", 2, 1.0, 0.0, 300.0, 1},
        {"zero height", 3, 0.5, 400.0, 0.0, 1},   {"factor zero", 1, 0.0, 400.0, 300.0, 1},
        {"factor not a number", 1, std::numeric_limits<double>::quiet_NaN(), 400.0, 300.0, 1},
    };
    for (const Row& row : rows) {
        CPrintSettings settings;
        settings.nScaleMode = row.mode;
        settings.dScale = row.factor;
        EXPECT_EQ(CountPrintPages(settings, row.width, row.height, 200, 150), row.pages) << row.label;
    }
}

TEST(MemDC, CopiesThePictureOnlyWhenDestroyed)
{
    // The settings are global, so the test starts from fresh ones and resets them at the end for
    // later tests.
    looker::testing::ResetQVGlobal();
    gNewQVGlobal()->m_crBackground = RGB(10, 20, 30);
    QImage screen(40, 30, QImage::Format_RGB32);
    screen.fill(Qt::white);
    CQtDC target(&screen);
    {
        // Drawing goes to the memory DC's own bitmap. The white screen only changes when memDC
        // leaves its scope.
        CQVMemDC memDC(&target);
        EXPECT_TRUE(memDC.IsMemDC());
        memDC.FillSolidRect(5, 5, 10, 10, RGB(200, 0, 0));
        EXPECT_EQ(PixelAt(screen, CPoint(7, 7)), RGB(255, 255, 255)) << "nothing on screen before the copy";
    }
    EXPECT_EQ(PixelAt(screen, CPoint(7, 7)), RGB(200, 0, 0));
    // (30, 20) lies outside the filled rectangle, so it shows the colour the memory DC started
    // from, taken from the settings' background.
    EXPECT_EQ(PixelAt(screen, CPoint(30, 20)), RGB(10, 20, 30)) << "background of the settings";
    looker::testing::ResetQVGlobal();
}

// A kept bitmap shows nothing of the frame before: each frame starts on the
// background (black without settings, as a new bitmap does) and a new size
// makes a new bitmap.
TEST(MemDC, KeptBitmapStartsEachFrameAfresh)
{
    struct Row {
        const char* label;
        bool settings;
        int width;
        COLORREF start;
    };
    const Row rows[] = {
        {"same size, settings", true, 40, RGB(10, 20, 30)},
        {"same size, no settings", false, 40, RGB(0, 0, 0)},
        {"new size", true, 36, RGB(10, 20, 30)},
    };
    // Each row starts with its own settings, screen and kept bitmap. The first frame always covers
    // the full 40 x 30.
    for (const Row& row : rows) {
        looker::testing::ResetQVGlobal();
        if (row.settings) gNewQVGlobal()->m_crBackground = RGB(10, 20, 30);
        QImage screen(40, 30, QImage::Format_RGB32);
        screen.fill(Qt::white);
        CQtDC target(&screen);
        CBitmap kept;
        {
            CQVMemDC memDC(&target, nullptr, &kept);
            memDC.FillSolidRect(5, 5, 10, 10, RGB(200, 0, 0));
        }
        // The image pointer from the first frame is kept, so the second frame can show whether the
        // same bitmap was reused.
        const QImage* first = kept.GetImage();
        const RECT rect{0, 0, row.width, 30};
        {
            // The second frame uses a rectangle of row.width by 30, reusing the bitmap when the
            // width is still 40 and making a new one at 36.
            CQVMemDC memDC(&target, &rect, &kept);
            memDC.SetPixelV(20, 20, RGB(0, 200, 0));
        }
        EXPECT_EQ(kept.GetImage() == first, row.width == 40) << row.label << ": bitmap reused";
        EXPECT_EQ(kept.GetSize().cx, row.width) << row.label;
        // (7, 7) was red in the first frame. It lies inside both widths, so it must show the row's
        // start colour, not the leftover red.
        EXPECT_EQ(PixelAt(screen, CPoint(7, 7)), row.start) << row.label;
        EXPECT_EQ(PixelAt(screen, CPoint(20, 20)), RGB(0, 200, 0)) << row.label;
    }
    looker::testing::ResetQVGlobal();
}

// The status bar's grid switch shows the work area's grid: rectangular lines at
// the x and y spacings from the page corner, or rays and rings about the origin.
TEST_F(ViewTest, GridSwitchDrawsTheRectangularAndRadialGrids)
{
    ASSERT_TRUE(Start());
    Frame()->GetWidget()->resize(900, 700);
    Frame()->RecalcLayout();
    CWorkArea* area = CWorkArea::Instance();
    // The grid is drawn in the work frame colour, which is what the probes look for.
    const COLORREF grid = gGetQVGlobal()->m_crWorkFrame;
    // Turns a radius and an angle in degrees into a point about the origin, for probing the radial
    // grid.
    const auto polar = [](double r, double degrees) {
        const double a = degrees * std::numbers::pi / 180.0;
        return std::array<double, 2>{r * std::cos(a), r * std::sin(a)};
    };
    struct Probe {
        std::array<double, 2> p;
        bool onGrid;
    };
    const struct {
        const char* label;
        int type;
        std::vector<Probe> probes;
    } rows[] = {
        {"rectangular 10 x 20", CWorkArea::kGridRectangular,
         {{{50, 135}, true}, {{35, 140}, true}, {{35, 150}, false}, {{105, 150}, false}}},
        {"radial 30 degrees, rings 20", CWorkArea::kGridRadial,
         {{polar(100, 30), true}, {polar(100, 60), true}, {polar(120, 45), true}, {polar(130, 45), false}}},
    };
    for (const auto& row : rows) {
        area->m_nGridType = row.type;
        // The spacings are set again for each row, before either pass draws.
        area->SetSpaceDx(10), area->SetSpaceDy(20), area->SetSpaceAngle(30), area->SetRadSpace(20);
        area->SetOrigin(1);
        // Each row is checked first with the grid off and then with it on.
        for (const bool on : {false, true}) {
            // ID_VIEW_GRID flips the switch, so it is sent only when the state differs from the
            // one wanted.
            if ((area->m_bGridOn != FALSE) != on) Frame()->SendMessage(WM_COMMAND, korvel::ID_VIEW_GRID, 0);
            ASSERT_EQ(area->m_bGridOn != FALSE, on) << row.label;
            View()->RedrawScreen();
            // A copy keeps this frame fixed while the probes read it.
            const QImage screen = View()->GetScreenImage().copy();
            for (const Probe& probe : row.probes) {
                CPoint pixel;
                gGetLooker()->WorldtoScreen2D(probe.p.data(), pixel);
                // A probe may show the grid colour only when the grid is on and the probe lies on
                // a grid line.
                EXPECT_EQ(ShowsNear(screen, pixel, grid), on && probe.onGrid)
                    << row.label << (on ? ", grid on" : ", grid off") << " at " << probe.p[0] << ", " << probe.p[1];
            }
        }
        // Flips the grid back off after the on pass, so the next row starts from off.
        Frame()->SendMessage(WM_COMMAND, korvel::ID_VIEW_GRID, 0);
    }
}

// The page shows whole, with its margin, whatever size the window settles to,
// until the user changes the view.
TEST_F(ViewTest, PageFitFollowsTheWindowUntilTheViewIsChanged)
{
    ASSERT_TRUE(Start());
    CLooker* looker = gGetLooker();
    const auto resize = [this, looker](int w, int h) {
        Frame()->GetWidget()->resize(w, h);
        Frame()->RecalcLayout();
        // Several event-loop passes let the queued layout and resize events settle before the view
        // rectangle is re-read.
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
        looker->UpdateViewRect();
    };
    const BOX2<double> page = CWorkArea::Instance()->GetPageSize();
    for (const QSize size : {QSize(900, 700), QSize(640, 480), QSize(1200, 900)}) {
        resize(size.width(), size.height());
        const CRect rect = looker->GetViewRect();
        double lo[2], hi[2];
        const double a[2] = {page.xmin, page.ymin}, b[2] = {page.xmax, page.ymax};
        // y flips on screen: the page's lower corner maps to the larger screen y. The strict
        // comparisons against the rectangle's inner edges require a margin on all four sides.
        looker->WorldtoScreen2D(a, lo);
        looker->WorldtoScreen2D(b, hi);
        EXPECT_GT(lo[0], rect.left) << size.width() << " x " << size.height();
        EXPECT_LT(hi[0], rect.right - 1) << size.width() << " x " << size.height();
        EXPECT_GT(hi[1], rect.top) << size.width() << " x " << size.height();
        EXPECT_LT(lo[1], rect.bottom - 1) << size.width() << " x " << size.height();
    }
    // Doubling the scale stands for a user change of view. After it, a resize must leave the scale
    // as it is.
    looker->SetScale(looker->GetScale() * 2);
    const double zoomed = looker->GetScale();
    resize(800, 600);
    EXPECT_EQ(looker->GetScale(), zoomed) << "a view the user changed stays";
}

}  // namespace

// Hiding the design centre grows the view while the next drawing still paints:
// the drawing shows the rulers, the layout runs and the view is resized under
// the painter. The new size waits for the drawing to end.
TEST_F(ViewTest, ResizeDuringADrawingWaitsForItsEnd)
{
    ASSERT_TRUE(Start());
    CDesignCentral* pane = gGetPaneDCenter();
    ASSERT_NE(pane, nullptr);
    CKorvelView* view = View();
    const int paints = view->GetPaintCount();
    RECT before{};
    view->GetClientRect(&before);
    pane->HideDCenter();
    RECT client{};
    // Compares with the client size from before the pane was hidden. client is filled in by the
    // polling predicate.
    const auto resized = [&] { return client.right != before.right || client.bottom != before.bottom; };
    // Re-reads the client rectangle on every poll. It holds only once the view has grown, painted
    // again, and produced a screen image exactly the new client size.
    const auto screenFitsTheResizedView = [&] {
        view->GetClientRect(&client);
        return resized() && view->GetPaintCount() > paints && view->GetScreenImage().width() == client.right &&
               view->GetScreenImage().height() == client.bottom;
    };
    // qWaitFor keeps processing events while polling, for at most 10 seconds.
    EXPECT_TRUE(QTest::qWaitFor(screenFitsTheResizedView, 10000));
    EXPECT_TRUE(resized()) << "the view is resized";
    EXPECT_EQ(view->GetScreenImage().width(), client.right);
    EXPECT_EQ(view->GetScreenImage().height(), client.bottom);
    EXPECT_GT(view->GetPaintCount(), paints);
}
