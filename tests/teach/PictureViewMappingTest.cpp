/*
 * Checks the arithmetic that places a 1920 x 1080 picture in a view and turns a press back into a
 * picture pixel, without any widget. The fixture prepares a zoom and pan from the case, and
 * mapping() combines them with picture and view size. The tests then go both ways, picture to view
 * and view to picture, and compare the two. Plain tests at the end cover the band beside the
 * picture and a mapping without sizes.
 */
#include "teach/PictureViewMapping.h"

#include "monitor/ViewTransform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

namespace {

const QSize kPicture(1920, 1080);

// One view size with its zoom and pan; the name also ends up in the test name, so it must be
// unique.
struct ViewCase {
    const char* name;
    QSize view;
    int zoomSteps; // enlarge presses of the main window, about the scale origin
    QPointF origin; // view pixels before zoom
    QPointF pan;
};

// Lets GoogleTest show the case by name in a failure instead of dumping its bytes.
void PrintTo(const ViewCase& c, std::ostream* os)
{
    *os << c.name;
}

// Views wider and narrower than the picture, smaller and larger, at several zooms and pans.
const ViewCase kViews[] = {
    {"wider", QSize(1200, 500), 0, {}, {}},
    {"narrower", QSize(500, 700), 0, {}, {}},
    {"sameShape", QSize(960, 540), 0, {}, {}},
    {"largerNarrower", QSize(3840, 2400), 0, {}, {}},
    {"widerZoomed", QSize(1200, 500), 3, {600, 250}, {}},
    {"narrowerZoomedPanned", QSize(500, 700), 5, {250, 350}, {-40, 65}},
    {"widerDeepZoomPanned", QSize(590, 660), 19, {100, 400}, {-13.5, 27}},
    {"tileZoomedNearTheBand", QSize(590, 660), 8, {20, 200}, {31, -17}},
};

class PictureOnView : public testing::TestWithParam<ViewCase> {
protected:
    PictureOnView()
    {
        const ViewCase& c = GetParam();
        // The origin is set before the zoom steps because they enlarge about it.
        transform.setScaleOrigin(c.origin.x(), c.origin.y());
        for (int i = 0; i < c.zoomSteps; ++i)
            transform.scale(+1);
        transform.pan(c.pan.x(), c.pan.y());
    }

    // Built anew from the current transform at each call, so it reflects changes made to the
    // transform before the call.
    PictureViewMapping mapping() const { return PictureViewMapping(kPicture, GetParam().view, transform); }

    ViewTransform transform;
};

TEST_P(PictureOnView, PictureKeepsItsProportionsCentredInTheView)
{
    // Without a transform there is no zoom or pan, so the picture's place on screen must equal the
    // fitted rectangle.
    const PictureViewMapping unzoomed(kPicture, GetParam().view);
    const QRectF fitted = unzoomed.fittedRect();
    const QSizeF view(GetParam().view);
    EXPECT_NEAR(fitted.width() / fitted.height(), 1920.0 / 1080.0, 1e-9);
    // In the 1200 x 500 view the picture runs from 155.56 to 1044.44, which leaves 155.56 on both
    // sides.
    EXPECT_NEAR(fitted.left(), view.width() - fitted.right(), 1e-9) << "centred across";
    EXPECT_NEAR(fitted.top(), view.height() - fitted.bottom(), 1e-9) << "centred down";
    // One of the two offsets is zero; when view and picture have the same shape both are, hence
    // the or.
    EXPECT_TRUE(qFuzzyIsNull(fitted.left()) || qFuzzyIsNull(fitted.top())) << "fills one direction";
    EXPECT_GE(fitted.left(), 0);
    EXPECT_GE(fitted.top(), 0);
    // Painting and the mouse share the picture's place on screen.
    EXPECT_EQ(unzoomed.pictureRect(), fitted);
}

TEST_P(PictureOnView, PressOnAPixelsPlaceLandsOnThatPixel)
{
    const PictureViewMapping m = mapping();
    const double viewPixelsPerPixel = m.fitScale() * transform.scaleX();
    const QRectF view(QPointF(0, 0), QSizeF(GetParam().view));
    int checked = 0;
    // Strides of 37 and 41 sample 30 rows by 47 columns, enough to spread over the picture without
    // testing two million pixels.
    for (int y = 0; y < kPicture.height(); y += 37)
        for (int x = 0; x < kPicture.width(); x += 41) {
            const QPoint pixel(x, y);
            // Aims at the middle of the pixel, which leaves the same room for rounding on both
            // sides.
            const QPointF centre = m.toView(QPointF(x + 0.5, y + 0.5));
            // Zoom and pan push part of the picture off the view, where it cannot be pressed.
            if (!view.contains(centre))
                continue;
            // Mouse positions are whole view pixels, so the press may lie up to half a pixel from
            // the centre in each direction.
            const QPoint press = centre.toPoint();
            const QPoint landed = m.pixelAt(press);
            // The landed pixel's place on screen reaches within half a view pixel of the aimed-at centre.
            const QRectF landedOnScreen = m.toView(QRectF(landed, QSizeF(1, 1)));
            // Allows that half pixel of rounding, with 0.0001 for floating-point error.
            EXPECT_TRUE(landedOnScreen.adjusted(-0.5001, -0.5001, 0.5001, 0.5001).contains(centre))
                << "pixel " << x << "," << y << " landed on " << landed.x() << "," << landed.y();
            // From one view pixel per picture pixel upward, half a view pixel is at most half a
            // picture pixel, so rounding cannot reach a neighbour. Below that, neighbouring pixels
            // share a view pixel and an exact match cannot be asked for.
            if (viewPixelsPerPixel >= 1.0) {
                EXPECT_EQ(landed, pixel) << "press " << press.x() << "," << press.y();
            }
            ++checked;
        }
    // Keeps the test from passing when the loop skipped everything.
    EXPECT_GT(checked, 0) << "some of the picture is on screen";
}

TEST_P(PictureOnView, ZoomKeepsThePictureUnderTheScaleOriginPut)
{
    const ViewCase& c = GetParam();
    ViewTransform zooming;
    zooming.setScaleOrigin(c.origin.x(), c.origin.y());
    // The pan is left out on purpose, as it would move the picture away from the origin. The
    // origin may lie in the band, where the picture coordinates are simply outside the picture.
    const QPointF before = PictureViewMapping(kPicture, c.view, zooming).toPicture(c.origin);
    for (int i = 0; i < c.zoomSteps; ++i)
        zooming.scale(+1);
    const QPointF after = PictureViewMapping(kPicture, c.view, zooming).toPicture(c.origin);
    EXPECT_NEAR(after.x(), before.x(), 1e-6);
    EXPECT_NEAR(after.y(), before.y(), 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Views, PictureOnView, testing::ValuesIn(kViews),
    [](const testing::TestParamInfo<ViewCase>& info) { return std::string(info.param.name); });

TEST(PictureViewMapping, TheSpareBandLiesOutsideThePicture)
{
    const PictureViewMapping wider(kPicture, QSize(1200, 500));
    // The band is 155.56 wide. View column 154 gives (154 - 155.56) / 0.463 = -3.4, left of the
    // picture, and column 1046 gives 1923, beyond its last column 1919.
    const double band = wider.fittedRect().left();
    ASSERT_GT(band, 100);
    EXPECT_LT(wider.pixelAt(QPoint(static_cast<int>(band) - 1, 250)).x(), 0);
    EXPECT_GE(wider.pixelAt(QPoint(1200 - static_cast<int>(band) + 1, 250)).x(), kPicture.width());
    // Column 156 is the first whole one on the picture: 0.44 / 0.463 = 0.96, still pixel 0.
    EXPECT_EQ(wider.pixelAt(QPoint(static_cast<int>(std::ceil(band)), 0)), QPoint(0, 0));

    const PictureViewMapping narrower(kPicture, QSize(500, 700));
    ASSERT_GT(narrower.fittedRect().top(), 100);
    // Row 5 lies above the band's end at 209.4 and so gives a negative row; the result is not
    // clamped to the picture.
    EXPECT_LT(narrower.pixelAt(QPoint(250, 5)).y(), 0);
    EXPECT_GE(narrower.pixelAt(QPoint(250, 695)).y(), kPicture.height());
}

TEST(PictureViewMapping, WithoutSizesPictureAndViewPixelsCoincide)
{
    // Scale 1 and no offset, so negative coordinates also come back unchanged.
    const PictureViewMapping identity;
    EXPECT_EQ(identity.pixelAt(QPoint(123, -7)), QPoint(123, -7));
    EXPECT_EQ(identity.toView(QPointF(5.5, 6)), QPointF(5.5, 6));
}

} // namespace
