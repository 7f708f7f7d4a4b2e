// Reduction of printed pages for the preview: every thin line stays as dark as
// it prints, and nothing darker than the page appears.
#include "platform/ui/PreviewPages.h"

#include <gtest/gtest.h>

#include <QColor>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

// A white page with one-pixel lines (horizontal, vertical, diagonal) in random
// grey and colour inks, placed on block edges of the scale and between them.
QImage LinePage(std::mt19937& random, int w, int h)
{
    QImage page(w, h, QImage::Format_RGB32);
    page.fill(Qt::white);
    std::uniform_int_distribution<int> ink(0, 200), col(0, w - 1), row(0, h - 1);
    for (int n = 0; n < 12; ++n) {
        const QRgb c = qRgb(ink(random), ink(random), ink(random));
        switch (n % 3) {
        case 0: for (int x = 0; x < w; ++x) page.setPixel(x, row(random), c); break;
        case 1: for (int y = 0; y < h; ++y) page.setPixel(col(random), y, c); break;
        default: {
            const int x0 = col(random);
            for (int y = 0; y < h; ++y) page.setPixel((x0 + y) % w, y, c);
            break;
        }
        }
    }
    return page;
}

// Oracle: each page pixel folded into the result pixel floor(i * scale) by a
// running minimum per channel, then compared pixel by pixel.
TEST(ShrinkKeepingLines, EachShownPixelIsTheDarkestOfThePagePixelsItCovers)
{
    const unsigned seed = 20261213;
    std::mt19937 random(seed);
    const double scales[] = {0.5, 1.0 / 3.0, 0.3, 0.17, 0.1, 0.0995, 0.77, 0.999};
    int checked = 0;
    for (int trial = 0; trial < 24; ++trial) {
        const int w = 40 + trial * 13, h = 30 + trial * 7;
        const QImage page = LinePage(random, w, h);
        for (const double s : scales) {
            const QImage shown = ShrinkKeepingLines(page, s);
            const int ow = static_cast<int>(std::floor((w - 1) * s)) + 1, oh = static_cast<int>(std::floor((h - 1) * s)) + 1;
            ASSERT_EQ(shown.size(), QSize(ow, oh)) << "seed " << seed << " trial " << trial << " scale " << s;
            EXPECT_EQ(ShownLength(w, s), ow);
            std::vector<int> r(static_cast<size_t>(ow * oh), 255), g(r), b(r);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const size_t at = static_cast<size_t>(static_cast<int>(std::floor(y * s)) * ow + static_cast<int>(std::floor(x * s)));
                    const QRgb p = page.pixel(x, y);
                    r[at] = std::min(r[at], qRed(p));
                    g[at] = std::min(g[at], qGreen(p));
                    b[at] = std::min(b[at], qBlue(p));
                }
            for (int y = 0; y < oh; ++y)
                for (int x = 0; x < ow; ++x) {
                    const size_t at = static_cast<size_t>(y * ow + x);
                    const QRgb p = shown.pixel(x, y);
                    ASSERT_TRUE(qRed(p) == r[at] && qGreen(p) == g[at] && qBlue(p) == b[at])
                        << "seed " << seed << " trial " << trial << " scale " << s << " pixel (" << x << ", " << y << ")";
                    ++checked;
                }
        }
    }
    EXPECT_GT(checked, 10000);
}

// A rectangle one pixel wide survives every reduction whole: its four sides
// show as unbroken dark lines.
TEST(ShrinkKeepingLines, OnePixelRectangleSurvivesWhole)
{
    for (const double s : {0.5, 0.25, 0.13, 0.05}) {
        QImage page(1000, 700, QImage::Format_RGB32);
        page.fill(Qt::white);
        const QRect r(101, 77, 777, 555);
        for (int x = r.left(); x <= r.right(); ++x) page.setPixel(x, r.top(), qRgb(0, 0, 0)), page.setPixel(x, r.bottom(), qRgb(0, 0, 0));
        for (int y = r.top(); y <= r.bottom(); ++y) page.setPixel(r.left(), y, qRgb(0, 0, 0)), page.setPixel(r.right(), y, qRgb(0, 0, 0));
        const QImage shown = ShrinkKeepingLines(page, s);
        const auto at = [s](int v) { return static_cast<int>(std::floor(v * s)); };
        for (int x = at(r.left()); x <= at(r.right()); ++x) {
            EXPECT_EQ(qGray(shown.pixel(x, at(r.top()))), 0) << "scale " << s << " top at " << x;
            EXPECT_EQ(qGray(shown.pixel(x, at(r.bottom()))), 0) << "scale " << s << " bottom at " << x;
        }
        for (int y = at(r.top()); y <= at(r.bottom()); ++y) {
            EXPECT_EQ(qGray(shown.pixel(at(r.left()), y)), 0) << "scale " << s << " left at " << y;
            EXPECT_EQ(qGray(shown.pixel(at(r.right()), y)), 0) << "scale " << s << " right at " << y;
        }
    }
    const QImage page(10, 10, QImage::Format_RGB32);
    EXPECT_EQ(ShrinkKeepingLines(page, 1.0), page) << "no reduction at full size";
}

}  // namespace
