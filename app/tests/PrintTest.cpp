// Printing to PDF files through the print dialog, read back with poppler's
// pdfinfo and pdftoppm, and the print preview.
#include "AppFixture.h"

#include "app/KorvelIds.h"
#include "app/QvPrintDialog.h"
#include "framework/db/DbCurve.h"
#include "framework/db/DbImage.h"
#include "framework/looker/Dib.h"
#include "framework/looker/Looker.h"
#include "framework/looker/WorkArea.h"
#include "framework/relayon/DBase.h"
#include "geometry/shapes2d/GeCircle.h"
#include "platform/ui/PreviewPages.h"
#include "platform/ui/Print.h"
#include "platform/ui/WinApp.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QPageLayout>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

using namespace korvel_test;

namespace {

// Resolution shared by the printer and by pdftoppm, so that one rendered pixel is one printer dot;
// at 100 dpi a millimetre is about 3.937 pixels.
constexpr int kDpi = 100;
// Size in world millimetres of the page box that SetUp gives the work area; Predict takes its
// centre from these halves (200, 150).
constexpr double kBoxWidth = 400.0, kBoxHeight = 300.0;
// Pixels of a millimetre on the rendered pages.
constexpr double kPixelsPerMm = kDpi / 25.4;

// A small coloured circle whose printed centre is located by its hue. The four colours below have
// hues 0, 120, 240 and 300, each well over FindColour's 25-degree window from the others.
struct Marker {
    double x, y;  // world millimetres
    COLORREF colour;
};
// One marker in each quadrant of the page box, placed clear of the tile edges
// of every scale tested (a marker cut by an edge would move its centre).
const Marker kMarkers[] = {{100, 190, RGB(255, 0, 0)},
                           {300, 190, RGB(0, 160, 0)},
                           {100, 110, RGB(0, 0, 255)},
                           {300, 110, RGB(200, 0, 200)}};
// At fit on portrait paper (f = 0.525) the radius prints about 1.05 mm, so the outline is roughly
// 26 pixels, enough for FindColour's five-pixel minimum.
constexpr double kMarkerRadius = 2.0;

// Index of the scale list entry of a ratio text.
int ScaleIndex(const wchar_t* text)
{
    // Linear search comparing the whole text; entries with null text are skipped, and -1 comes
    // back when no entry matches.
    for (int i = 0; i < kPrintScaleCount; ++i)
        if (kPrintScales[i].text != nullptr && std::wstring(kPrintScales[i].text) == text) return i;
    return -1;
}

std::string RunTool(const QString& program, const QStringList& args)
{
    // Only standard output is kept. The call waits at most 60 seconds and then returns whatever
    // output has arrived, which is empty if the tool could not start.
    QProcess process;
    process.start(program, args);
    process.waitForFinished(60000);
    return process.readAllStandardOutput().toStdString();
}

int PdfPages(const std::string& path)
{
    const std::string info = RunTool("pdfinfo", {QString::fromStdString(path)});
    // pdfinfo prints a line such as "Pages: 4"; -1 stands for no such line, for example when the
    // file was never written, so ASSERT_EQ against a page count fails.
    const QRegularExpressionMatch m = QRegularExpression("Pages:\\s+(\\d+)").match(QString::fromStdString(info));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// The pages rendered at dpi.
std::vector<QImage> RenderPdf(const std::string& path, const std::string& prefix, int dpi = kDpi)
{
    // pdftoppm writes one PNG per page, named prefix-N.png.
    RunTool("pdftoppm", {"-r", QString::number(dpi), "-png", QString::fromStdString(path), QString::fromStdString(prefix)});
    std::vector<QImage> pages;
    // The count comes from pdfinfo; at -1 the loop does not run and the result is empty.
    const int count = PdfPages(path);
    for (int p = 1; p <= count; ++p) {
        // pdftoppm pads the page number to the width of the page count.
        QImage image;
        // Widths 1 to 3 are tried until a file loads. With 12 pages, page 3 is "-03.png": width 1
        // fails and width 2 finds it. A page that is never found stays a null image, which the
        // tests assert against.
        for (int width = 1; width <= 3 && image.isNull(); ++width)
            image.load(QString::fromStdString(prefix) + QString("-%1.png").arg(p, width, 10, QChar('0')));
        pages.push_back(image);
    }
    return pages;
}

// Centre of the pixels of the colour's hue (saturation-weighted, so that the
// renderer's smoothing of the thin outline does not move it), or none when
// there are too few.
std::optional<QPointF> FindColour(const QImage& image, COLORREF colour)
{
    // Target hue in degrees, for example 0 for pure red and 300 for RGB(200, 0, 200).
    const int hue = QColor(GetRValue(colour), GetGValue(colour), GetBValue(colour)).hsvHue();
    double sx = 0, sy = 0, sw = 0;
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Saturation below 60 (of 255) drops white paper, black and grey smoothing pixels,
            // which have no reliable hue.
            if (c.hsvSaturation() < 60) continue;
            const int d = std::abs(c.hsvHue() - hue);
            // Circular hue distance: hue 350 against target 0 gives d = 350 and min(350, 10) = 10,
            // which is inside the window.
            if (std::min(d, 360 - d) > 25) continue;
            const double w = c.hsvSaturationF();
            // The +0.5 takes the pixel's centre rather than its corner, so a one-pixel dot at
            // column 10 sits at 10.5.
            sx += (x + 0.5) * w;
            sy += (y + 0.5) * w;
            sw += w;
            ++n;
        }
    }
    // Requiring five pixels keeps a few stray smoothed pixels on a neighbouring page from counting
    // as the marker.
    if (n < 5) return std::nullopt;
    return QPointF(sx / sw, sy / sw);
}

// Where a world point prints: the page box drawn at the factor f on paper, its
// centre (shifted by the offsets) in the middle of a grid of columns x rows
// pages of W x H millimetres, pages counted left to right, then top to bottom.
struct Predicted {
    // Pages are counted row-major, as the page order of the print requires.
    int page;  // 0-based
    QPointF pixel;
};
// For portrait 1:1 and marker (100, 190): u = (100 - 200) + 2 * 210 / 2 = 110 and v = (150 - 190)
// + 2 * 297 / 2 = 257. Column floor(110 / 210) = 0 and row 0 give page 0, at pixel (433.1,
// 1011.8).
Predicted Predict(double x, double y, double f, double offX, double offY, int columns, int rows, int W, int H)
{
    // x is measured from the box centre (moved by offX), scaled onto paper, and then placed
    // relative to the centre of the whole page grid.
    const double u = (x - (kBoxWidth / 2 - offX)) * f + columns * W / 2.0;
    // The order of subtraction is reversed against u because world y grows upward while page y
    // grows downward.
    const double v = ((kBoxHeight / 2 - offY) - y) * f + rows * H / 2.0;
    const int column = static_cast<int>(std::floor(u / W)), row = static_cast<int>(std::floor(v / H));
    // Millimetres within the page, converted to rendered pixels.
    return {row * columns + column, QPointF((u - column * W) * kPixelsPerMm, (v - row * H) * kPixelsPerMm)};
}

class PrintTest : public AppTest {
protected:
    void SetUp() override
    {
        // Start launches the program; the ASSERT in SetUp ends the test at once if it fails.
        AppTest::SetUp();
        ASSERT_TRUE(Start());
        // Fixes the 400 x 300 box that Predict and every expected page count assume.
        CWorkArea::Instance()->SetPageSize(kBoxWidth, kBoxHeight);
        // The program's own printer object, so every setting made here reaches the Print command.
        m_printer = AfxGetApp()->GetPrinter();
        ASSERT_NE(m_printer, nullptr);
        m_printer->setOutputFormat(QPrinter::PdfFormat);
        m_printer->setResolution(kDpi);
        m_printer->setPageSize(QPageSize(QPageSize::A4));
        // Zero margins make the printable area the full 210 x 297 mm sheet that Predict lays the
        // grid on.
        m_printer->setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    }

    void AddMarkers()
    {
        // Appends one circle per marker to the drawing database.
        for (const Marker& m : kMarkers) {
            const double c[2] = {m.x, m.y};
            auto* entity = new CDbCurve(new CGeCircle(c, kMarkerRadius, 1));
            entity->SetColor(m.colour);
            CDBase::Instance()->AddTail(entity);
        }
    }

    // Runs Print with the dialog filled by fill (then OK) into a new PDF file.
    std::string Print(const std::string& name, bool landscape, std::function<void(CQvPrintDialog&)> fill)
    {
        const std::string path = PathOf(name.c_str());
        m_printer->setOutputFileName(QString::fromStdString(path));
        m_printer->setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
        // Queues the answer for the next dialog shown: fill runs on it, then it closes with IDOK.
        // The reference dynamic_cast throws std::bad_cast if that dialog is not the print dialog.
        m_prompt.m_dialogAnswers.push_back({IDOK, [fill](CDialog& dialog) {
                                                auto& print = dynamic_cast<CQvPrintDialog&>(dialog);
                                                if (fill) fill(print);
                                            }});
        // The print runs inside this call, so the file is complete when the path is returned.
        View()->SendMessage(WM_COMMAND, ID_FILE_PRINT, 0);
        return path;
    }

    // What the control tells the dialog.
    static void Notify(CDialog& dialog, UINT id, UINT code)
    {
        // Packs the control id and notification code into wParam and the control's window handle
        // into lParam, as a real control does.
        dialog.SendMessage(WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(dialog.GetDlgItem(id)->m_hWnd));
    }
    static void ChooseScale(CQvPrintDialog& dialog, int index)
    {
        // Selecting an item from code does not send CBN_SELCHANGE, so the notification is sent by
        // hand to make the dialog react.
        dialog.m_listScale.SetCurSel(index);
        Notify(dialog, CQvPrintDialog::kScaleList, CBN_SELCHANGE);
    }
    static void Click(CDialog& dialog, UINT id)
    {
        // A radio button is checked before the click is sent, so a handler that reads the check
        // state sees the new choice; other buttons only get the click.
        if (auto* button = dynamic_cast<CButton*>(dialog.GetDlgItem(id)); button != nullptr && button->GetButtonStyle() == BS_AUTORADIOBUTTON)
            button->SetCheck(BST_CHECKED);
        Notify(dialog, id, BN_CLICKED);
    }

    QPrinter* m_printer = nullptr;
};

TEST_F(PrintTest, PagesAndMarkersFollowTheScaleOnBothOrientations)
{
    AddMarkers();
    // f is the paper millimetres per world millimetre, and columns x rows is the expected page
    // grid.
    struct Row {
        const char* label;
        bool landscape;
        const wchar_t* scale;  // null: fit to paper
        double f;
        int columns, rows;
    };
    // A4 portrait prints 210 x 297 mm, landscape 297 x 210 mm.
    const Row rows[] = {
        {"portrait fit", false, nullptr, 210.0 / 400.0, 1, 1},
        {"portrait 1:1", false, L"1:1", 1.0, 2, 2},
        {"portrait 1:2", false, L"1:2", 0.5, 1, 1},
        {"portrait 2:1", false, L"2:1", 2.0, 4, 3},
        {"landscape fit", true, nullptr, 210.0 / 300.0, 1, 1},
        {"landscape 1:1", true, L"1:1", 1.0, 2, 2},
        {"landscape 1:2", true, L"1:2", 0.5, 1, 1},
        {"landscape 2:1", true, L"2:1", 2.0, 3, 3},
    };
    int fileNo = 0;
    for (const Row& row : rows) {
        // Entry 0 of the scale list is fit to paper.
        const int index = row.scale != nullptr ? ScaleIndex(row.scale) : 0;
        // Each row gets its own numbered PDF and PNG prefix, so no row reads another row's pages.
        const std::string path = Print("print" + std::to_string(++fileNo) + ".pdf", row.landscape,
                                       [index](CQvPrintDialog& d) { ChooseScale(d, index); });
        // A wrong page count would make the marker positions meaningless, so the test stops here.
        ASSERT_EQ(PdfPages(path), row.columns * row.rows) << row.label;
        const std::vector<QImage> pages = RenderPdf(path, PathOf(("page" + std::to_string(fileNo)).c_str()));
        const int W = row.landscape ? 297 : 210, H = row.landscape ? 210 : 297;
        for (const Marker& m : kMarkers) {
            const Predicted at = Predict(m.x, m.y, row.f, 0, 0, row.columns, row.rows, W, H);
            for (int p = 0; p < static_cast<int>(pages.size()); ++p) {
                ASSERT_FALSE(pages[static_cast<size_t>(p)].isNull()) << row.label << " page " << p + 1;
                const auto found = FindColour(pages[static_cast<size_t>(p)], m.colour);
                // Every other page must lack the marker, which checks that the tiling does not
                // repeat content across pages.
                if (p != at.page) {
                    EXPECT_FALSE(found.has_value()) << row.label << ": marker at " << m.x << ", " << m.y
                                                    << " also on page " << p + 1;
                    continue;
                }
                ASSERT_TRUE(found.has_value()) << row.label << ": marker at " << m.x << ", " << m.y
                                               << " missing from page " << p + 1;
                // A tolerance of 2 pixels is about 0.5 mm on paper.
                EXPECT_NEAR(found->x(), at.pixel.x(), 2.0) << row.label << " marker " << m.x << ", " << m.y;
                EXPECT_NEAR(found->y(), at.pixel.y(), 2.0) << row.label << " marker " << m.x << ", " << m.y;
            }
        }
    }
    // The last row chose landscape 2:1, and the view keeps the dialog's settings after printing.
    EXPECT_EQ(View()->m_print.nScaleMode, ScaleIndex(L"2:1")) << "the last settings stay with the view";
}

TEST_F(PrintTest, FitCentresTheBoxAndOffsetsShiftIt)
{
    AddMarkers();
    // Fit with custom offsets: the marker moves by offset x f on the paper.
    const std::string path = Print("shifted.pdf", false, [](CQvPrintDialog& d) {
        ChooseScale(d, 0);
        Click(d, CQvPrintDialog::kCustomPos);
        // With f = 0.525, marker (100, 190) goes from u = 52.5 to u = (100 - 180) * 0.525 + 105 =
        // 63, a shift of 20 * 0.525 = 10.5 mm.
        d.m_editOffsetX.SetWindowText(L"20");
        d.m_editOffsetY.SetWindowText(L"-10");
    });
    ASSERT_EQ(PdfPages(path), 1);
    const std::vector<QImage> pages = RenderPdf(path, PathOf("shifted"));
    const double f = 210.0 / 400.0;
    for (const Marker& m : kMarkers) {
        const Predicted at = Predict(m.x, m.y, f, 20, -10, 1, 1, 210, 297);
        const auto found = FindColour(pages.at(0), m.colour);
        ASSERT_TRUE(found.has_value());
        EXPECT_NEAR(found->x(), at.pixel.x(), 2.0);
        EXPECT_NEAR(found->y(), at.pixel.y(), 2.0);
    }
    // 1 is the mode that the custom-position radio button stores.
    EXPECT_EQ(View()->m_print.nPosMode, 1);
    EXPECT_DOUBLE_EQ(View()->m_print.dOffsetX, 20.0);
    EXPECT_DOUBLE_EQ(View()->m_print.dOffsetY, -10.0);
    EXPECT_DOUBLE_EQ(View()->m_print.dScale, f) << "fit stores the factor it computed";
}

TEST_F(PrintTest, DialogStartsAtOneToOneAndReadsTheRatio)
{
    struct Row {
        const char* label;
        std::function<void(CQvPrintDialog&)> fill;
        int mode;
        double factor;
    };
    // The rows run in order on one view, so each dialog opens with the settings the row before it
    // left.
    const Row rows[] = {
        {"first dialog", [](CQvPrintDialog& d) {
             EXPECT_EQ(d.m_listScale.GetCurSel(), ScaleIndex(L"1:1"));
             EXPECT_TRUE(d.IsDlgButtonChecked(CQvPrintDialog::kCentred));
             EXPECT_EQ(d.m_editOffsetX.GetShown(), 0.0);
             EXPECT_FALSE(d.GetDlgItem(CQvPrintDialog::kPaper)->IsWindowEnabled());
         }, 2, 1.0},
        {"1:30", [](CQvPrintDialog& d) { ChooseScale(d, ScaleIndex(L"1:30")); }, 9, 1.0 / 30},
        {"custom entry keeps f", [](CQvPrintDialog& d) {
             // Choosing the custom entry without typing a ratio keeps the factor 1/30 from the row
             // before, and enables the paper field.
             ChooseScale(d, 1);
             EXPECT_TRUE(d.GetDlgItem(CQvPrintDialog::kPaper)->IsWindowEnabled());
         }, 1, 1.0 / 30},
        {"custom 1 : 25", [](CQvPrintDialog& d) {
             ChooseScale(d, 1);
             // A custom ratio of 1 paper to 25 model gives 1 / 25 = 0.04.
             d.SetDlgItemText(CQvPrintDialog::kPaper, L"1");
             d.SetDlgItemText(CQvPrintDialog::kModel, L"25");
         }, 1, 0.04},
        {"2:1", [](CQvPrintDialog& d) { ChooseScale(d, ScaleIndex(L"2:1")); }, 13, 2.0},
    };
    int n = 0;
    for (const Row& row : rows) {
        // Only the settings stored on the view are checked, so the returned path is not used.
        Print("ratio" + std::to_string(++n) + ".pdf", false, row.fill);
        EXPECT_EQ(View()->m_print.nScaleMode, row.mode) << row.label;
        EXPECT_NEAR(View()->m_print.dScale, row.factor, 1e-12) << row.label;
    }
}

TEST_F(PrintTest, EmptyDrawingPrintsBlankPages)
{
    // The page count follows the 400 x 300 box, not the drawing, so an empty drawing still gives 2
    // x 2 pages at 1:1.
    const std::string path = Print("empty.pdf", false, [](CQvPrintDialog& d) { ChooseScale(d, ScaleIndex(L"1:1")); });
    ASSERT_EQ(PdfPages(path), 4);
    for (const QImage& page : RenderPdf(path, PathOf("empty"))) {
        ASSERT_FALSE(page.isNull());
        int dark = 0;
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x) dark += QColor(page.pixel(x, y)).lightness() < 200 ? 1 : 0;
        EXPECT_EQ(dark, 0);
    }
}

TEST_F(PrintTest, WhiteFiguresPrintBlack)
{
    // White is the drawing colour on a dark screen; on paper it would vanish.
    const double c[2] = {200, 150};
    // The circle sits at the box centre, which at 1:1 falls where all four pages meet (u = 210, v
    // = 297), so its outline is split over every page.
    auto* entity = new CDbCurve(new CGeCircle(c, 20.0, 1));
    entity->SetColor(RGB(255, 255, 255));
    CDBase::Instance()->AddTail(entity);
    const std::string path = Print("white.pdf", false, [](CQvPrintDialog& d) { ChooseScale(d, ScaleIndex(L"1:1")); });
    int dark = 0;
    // The dark pixels are summed over all pages for that reason.
    for (const QImage& page : RenderPdf(path, PathOf("white")))
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x) dark += QColor(page.pixel(x, y)).lightness() < 128 ? 1 : 0;
    // The circle's 126 mm outline at 100 dpi is about 490 pixels.
    EXPECT_GT(dark, 300);
}

// A picture prints in the colours the view shows it in (its white stays white
// on paper), while a white figure beside it prints black.
TEST_F(PrintTest, PicturesPrintAsTheViewShowsThem)
{
    // 40 x 20 pixels of one millimetre: a white left half, a blue right half.
    std::vector<BYTE> bgra(40 * 20 * 4, 255);
    // The buffer starts all 255, which is opaque white. Bytes are in blue, green, red, alpha
    // order, so the right half becomes pure blue.
    for (int y = 0; y < 20; ++y)
        for (int x = 20; x < 40; ++x) {
            BYTE* px = &bgra[static_cast<std::size_t>(y * 40 + x) * 4];
            px[0] = 255, px[1] = 0, px[2] = 0;
        }
    auto* dib = new CDib;
    ASSERT_TRUE(dib->Create(40, 20, bgra.data()));
    // Forty one-millimetre pixels from x = 180 span 180 to 220, so x = 190 falls in the white half
    // and x = 210 in the blue half, at mid-height 150.
    const double origin[2] = {180, 140};
    CDBase::Instance()->AddTail(new CDbImage(dib, origin));
    const double c[2] = {100, 150};
    auto* circle = new CDbCurve(new CGeCircle(c, 10.0, 1));
    circle->SetColor(RGB(255, 255, 255));
    CDBase::Instance()->AddTail(circle);

    View()->RedrawScreen();
    // QImage::copy makes an image of its own, so later repaints of the view cannot change the
    // colours compared below.
    const QImage screen = View()->GetScreenImage().copy();
    // At 1:2 the box prints 200 x 150 mm, so the whole drawing lands on a single A4 page.
    const std::string path = Print("picture.pdf", false, [](CQvPrintDialog& d) { ChooseScale(d, ScaleIndex(L"1:2")); });
    ASSERT_EQ(PdfPages(path), 1);
    const std::vector<QImage> pages = RenderPdf(path, PathOf("picture"));
    ASSERT_FALSE(pages.empty());
    ASSERT_FALSE(pages[0].isNull());
    const struct {
        const char* label;
        double x, y;
    } rows[] = {{"white half", 190, 150}, {"blue half", 210, 150}};
    for (const auto& row : rows) {
        const double w[2] = {row.x, row.y};
        CPoint pixel;
        gGetLooker()->WorldtoScreen2D(w, pixel);
        const QColor shown = screen.pixelColor(pixel.x, pixel.y);
        // The predicted position is truncated to a whole pixel, well inside each 20 mm half.
        const Predicted at = Predict(row.x, row.y, 0.5, 0, 0, 1, 1, 210, 297);
        const QColor printed = pages[0].pixelColor(static_cast<int>(at.pixel.x()), static_cast<int>(at.pixel.y()));
        // The colours must be exactly equal, with no tolerance, between paper and screen.
        EXPECT_EQ(printed.rgb(), shown.rgb()) << row.label << ": printed " << printed.name().toStdString() << ", shown "
                                              << shown.name().toStdString();
    }
    // The figure's outline crosses (110, 150).
    const Predicted at = Predict(110, 150, 0.5, 0, 0, 1, 1, 210, 297);
    int darkest = 255;
    // The darkest pixel in a 7 x 7 window is used, so an outline drawn a pixel or two off the
    // predicted point still counts.
    for (int dy = -3; dy <= 3; ++dy)
        for (int dx = -3; dx <= 3; ++dx)
            darkest = std::min(darkest, QColor(pages[0].pixel(static_cast<int>(at.pixel.x()) + dx,
                                                              static_cast<int>(at.pixel.y()) + dy)).lightness());
    EXPECT_LT(darkest, 128) << "the white figure prints black";
}

TEST_F(PrintTest, FlatPageBoxPrintsOnePage)
{
    AddMarkers();
    CWorkArea::Instance()->SetPageSize(kBoxWidth, kBoxHeight);
    for (const wchar_t* scale : {L"1:1", L"2:1"}) {
        CPrintSettings settings;
        settings.nScaleMode = ScaleIndex(scale);
        settings.dScale = scale == std::wstring(L"1:1") ? 1.0 : 2.0;
        // A box with one extent zero (0 x 300, or 400 x 0) counts as one page at 1:1 and at 2:1
        // alike.
        EXPECT_EQ(CountPrintPages(settings, 0.0, 300.0, 210, 297), 1);
        EXPECT_EQ(CountPrintPages(settings, 400.0, 0.0, 210, 297), 1);
    }
    // Laying out a flat box fits it by its other side; a point prints at 1.
    CLooker looker;
    // 827 x 1169 dots is A4 at 100 dpi: 210 / 25.4 * 100 = 826.8 and 297 / 25.4 * 100 = 1169.3.
    const CPrintPage page{827, 1169, kDpi, kDpi};
    struct Row {
        double xmax, ymax, factor;
    };
    // A zero-width box fits by its height (297 / 300 = 0.99), a zero-height box by its width (210
    // / 400 = 0.525), and a single point at factor 1.
    for (const Row& row : {Row{0.0, 300.0, 297.0 / 300.0}, Row{400.0, 0.0, 210.0 / 400.0}, Row{0.0, 0.0, 1.0}}) {
        // Mode 0 and mode 2 are both expected to give the same factor here.
        for (int mode : {0, 2}) {
            CPrintSettings settings;
            settings.nScaleMode = mode;
            PrintPageLayout(&looker, settings, 0.0, 0.0, row.xmax, row.ymax, page, 1);
            EXPECT_NEAR(settings.dScale, row.factor, 1e-12);
            // The looker's scale is in pixels per world millimetre: factor * 100 / 25.4.
            EXPECT_NEAR(looker.GetScale(), row.factor * kPixelsPerMm, 1e-9);
        }
    }
}

TEST_F(PrintTest, PreviewButtonOpensThePreviewWithTheChosenSettings)
{
    AddMarkers();
    m_printer->setOutputFileName(QString::fromStdString(PathOf("preview.pdf")));
    m_printer->setPageOrientation(QPageLayout::Portrait);
    m_prompt.m_dialogAnswers.push_back({IDOK, [](CDialog& dialog) {
                                            auto& d = dynamic_cast<CQvPrintDialog&>(dialog);
                                            ChooseScale(d, ScaleIndex(L"1:1"));
                                            Click(d, CQvPrintDialog::kPreview);
                                        }});
    View()->SendMessage(WM_COMMAND, ID_FILE_PRINT, 0);
    // The queued answer was used up, which shows the dialog really opened.
    EXPECT_EQ(m_prompt.m_dialogAnswers.size(), 0u);
    EXPECT_FALSE(Exists(PathOf("preview.pdf"))) << "Preview does not print";
    CPreviewView* preview = AfxGetPreviewView();
    ASSERT_NE(preview, nullptr);
    EXPECT_NE(dynamic_cast<CQvPreviewView*>(preview), nullptr);
    // Lets the preview finish laying out its pages before they are counted.
    QApplication::processEvents();
    EXPECT_EQ(preview->GetPageCount(), 4);
    EXPECT_EQ(View()->m_print.nScaleMode, ScaleIndex(L"1:1"));

    // The tool bar's Close ends the preview at once; the window goes on the next turn of the loop.
    QAction* close = nullptr;
    for (QAction* action : preview->GetWidget()->findChildren<QAction*>())
        if (action->text().remove('&') == "Close") close = action;
    ASSERT_NE(close, nullptr);
    close->trigger();
    EXPECT_EQ(AfxGetPreviewView(), nullptr);
    // Lets the deferred deletion of the preview window run before the preview is opened again.
    QApplication::processEvents();

    // Print from the preview: it closes and a print job follows through the main window.
    View()->SendMessage(WM_COMMAND, ID_FILE_PRINT_PREVIEW, 0);
    preview = AfxGetPreviewView();
    ASSERT_NE(preview, nullptr);
    // Answers the print dialog that follows with OK and no changes, so the 1:1 setting kept on the
    // view decides the pages.
    m_prompt.m_dialogAnswers.push_back({IDOK, {}});
    preview->SendMessage(WM_COMMAND, AFX_ID_PREVIEW_PRINT, 0);
    EXPECT_EQ(AfxGetPreviewView(), nullptr);
    // Several turns of the loop are run, because the print job reaches the main window only after
    // the preview has closed.
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    EXPECT_EQ(PdfPages(PathOf("preview.pdf")), 4);
}

// Fit to paper shrinks a large page box onto A4; its rectangles and circles are
// drawn one printed pixel wide. The preview's page as it is on screen, at a
// zoom well below one, shows every line that prints: each dark pixel of the
// printed page (the PDF rendered at its own resolution) lies in a dark screen
// pixel, and each dark screen pixel covers a dark printed pixel.
TEST_F(PrintTest, PreviewShowsTheThinLinesThatPrint)
{
    // Rendering the PDF at the printer's own 300 dpi makes one page-image pixel one printed dot.
    constexpr int kPageDpi = 300;
    m_printer->setResolution(kPageDpi);
    m_printer->setPageOrientation(QPageLayout::Portrait);
    CWorkArea::Instance()->SetPageSize(800.0, 600.0);
    // Two side-by-side copies, each a rectangle with three concentric circles. Fit gives f = 210 /
    // 800 = 0.2625, so each line is one dot wide.
    for (const double offset : {0.0, 300.0}) {
        const double lo[2] = {20.0 + offset, 20.0}, hi[2] = {280.0 + offset, 560.0};
        CDbCurve* rect = dbGenRect(lo, hi);
        rect->SetColor(RGB(0, 0, 0));
        CDBase::Instance()->AddTail(rect);
        for (const double r : {30.0, 60.0, 100.0}) {
            const double c[2] = {150.0 + offset, 300.0};
            auto* circle = new CDbCurve(new CGeCircle(c, r, 1));
            circle->SetColor(RGB(0, 0, 0));
            CDBase::Instance()->AddTail(circle);
        }
    }
    const auto fit = [](CQvPrintDialog& d) { ChooseScale(d, 0); };
    const std::string pdf = Print("thin.pdf", false, fit);
    std::vector<QImage> printed = RenderPdf(pdf, PathOf("thin").c_str(), kPageDpi);
    ASSERT_EQ(printed.size(), 1u);

    // File > Print, Fit to paper, Preview.
    m_prompt.m_dialogAnswers.push_back({IDOK, [fit](CDialog& dialog) {
                                            auto& d = dynamic_cast<CQvPrintDialog&>(dialog);
                                            fit(d);
                                            Click(d, CQvPrintDialog::kPreview);
                                        }});
    View()->SendMessage(WM_COMMAND, ID_FILE_PRINT, 0);
    CPreviewView* preview = AfxGetPreviewView();
    ASSERT_NE(preview, nullptr);
    QApplication::processEvents();
    CPreviewPages* pages = preview->GetPages();
    ASSERT_EQ(pages->PageCount(), 1);
    // The zoom is read back after setting it, and that value is the one used for every mapping
    // below.
    for (const double zoom : {pages->Zoom(), 0.3, 0.17}) {
        pages->SetZoom(zoom);
        const double z = pages->Zoom();
        ASSERT_LT(z, 0.5) << "the page is shown well below its printed size";
        // Only the page's own rectangle is grabbed, and it is converted to RGB32 so that pixel()
        // reads plain RGB.
        const QImage screen = pages->widget()->grab(pages->ShownPageRect(0)).toImage().convertToFormat(QImage::Format_RGB32);
        const QImage& page = printed[0];
        // For example, at z = 0.3 a page 2480 dots wide shows about 744 pixels wide.
        ASSERT_NEAR(screen.width(), page.width() * z, 2.0) << "zoom " << z;
        const auto dark = [](const QImage& image, int x, int y) {
            return x >= 0 && y >= 0 && x < image.width() && y < image.height() && qGray(image.pixel(x, y)) < 128;
        };
        // The PDF's rasteriser may place the page image a page pixel off: a
        // match within one screen pixel counts.
        const auto darkNear = [&dark](const QImage& image, int x, int y) {
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    if (dark(image, x + dx, y + dy)) return true;
            return false;
        };
        // Ink that prints at all (the rasteriser lightens the edges of smoothed lines).
        constexpr int kInked = 224;
        int printedDark = 0, lost = 0, invented = 0;
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x) {
                if (!dark(page, x, y)) continue;
                ++printedDark;
                // A printed dot maps to the screen by floor(x * z): x = 1000 at z = 0.3 lands on
                // 300.
                const int sx = static_cast<int>(std::floor(x * z)), sy = static_cast<int>(std::floor(y * z));
                // Every loss is counted, but only the first five are reported.
                if (!darkNear(screen, sx, sy) && ++lost <= 5)
                    ADD_FAILURE() << "zoom " << z << ": printed line pixel (" << x << ", " << y << ") lost at (" << sx << ", " << sy << ")";
            }
        for (int sy = 0; sy < screen.height(); ++sy)
            for (int sx = 0; sx < screen.width(); ++sx) {
                if (!dark(screen, sx, sy)) continue;
                bool covers = false;
                // Inverse mapping with one screen pixel of slack on each side: sx = 300 at z = 0.3
                // searches page columns 996 to 1006.
                const int x0 = static_cast<int>(std::floor((sx - 1) / z)), x1 = static_cast<int>(std::floor((sx + 2) / z));
                const int y0 = static_cast<int>(std::floor((sy - 1) / z)), y1 = static_cast<int>(std::floor((sy + 2) / z));
                for (int y = y0; y <= y1 && !covers; ++y)
                    for (int x = x0; x <= x1 && !covers; ++x)
                        covers = x >= 0 && y >= 0 && x < page.width() && y < page.height() && qGray(page.pixel(x, y)) < kInked;
                if (!covers && ++invented <= 5)
                    ADD_FAILURE() << "zoom " << z << ": screen pixel (" << sx << ", " << sy << ") dark with nothing printed";
            }
        // The minimum count keeps a blank print from passing both checks without having tested
        // anything.
        EXPECT_GT(printedDark, 10000) << "zoom " << z << ": the lines print";
        EXPECT_EQ(lost, 0) << "zoom " << z;
        EXPECT_EQ(invented, 0) << "zoom " << z;
    }
    preview->SendMessage(WM_COMMAND, AFX_ID_PREVIEW_CLOSE, 0);
}

TEST_F(PrintTest, PrintSetupKeepsTheApplicationsPrinter)
{
    // The page setup dialog is answered by switching the printer to landscape.
    m_prompt.m_pageSetups.push_back([](QPrinter* printer) { printer->setPageOrientation(QPageLayout::Landscape); });
    AfxGetMainWnd()->SendMessage(WM_COMMAND, ID_FILE_PRINT_SETUP, 0);
    EXPECT_EQ(m_prompt.m_nPageSetupDialogs, 1);
    // The setup changed the program's own printer rather than a copy of it.
    EXPECT_EQ(AfxGetApp()->GetPrinter()->pageLayout().orientation(), QPageLayout::Landscape);
    // The next print job prints landscape pages.
    const std::string path = PathOf("setup.pdf");
    m_printer->setOutputFileName(QString::fromStdString(path));
    m_prompt.m_dialogAnswers.push_back({IDOK, {}});
    View()->SendMessage(WM_COMMAND, ID_FILE_PRINT, 0);
    const std::string info = RunTool("pdfinfo", {QString::fromStdString(path)});
    // pdfinfo reports A4 landscape as 842 x 595 points.
    EXPECT_NE(info.find("842 x 595"), std::string::npos) << info;
}

}  // namespace
