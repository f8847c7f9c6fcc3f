/*
 * Table-driven check of warningPlace(): each row gives a window, a warning size and the open
 * boxes, and one parameterised test compares the returned rectangle with the row's expected one.
 */
#include "monitor/WarningPlace.h"

#include <gtest/gtest.h>

namespace {

struct PlaceCase {
    // Becomes the test's name suffix, so it must be unique in the table and hold only letters,
    // digits or underscores.
    const char* name;
    QRect window;
    QSize warning;
    std::vector<QRect> boxes;
    QRect expected;
};

class WarningPlaces : public testing::TestWithParam<PlaceCase> { };

// The panel's 600 x 420 question box centred on the screen, the warning 600 x 200.
TEST_P(WarningPlaces, WarningNeverCoversAnOpenBoxWhereThereIsRoom)
{
    const PlaceCase& c = GetParam();
    const QRect place = warningPlace(c.window, c.warning, c.boxes);
    EXPECT_EQ(place, c.expected) << place.x() << "," << place.y();
    // Also catches a table row whose expected place itself leaves the window.
    EXPECT_TRUE(c.window.contains(place));
}

// Rows imply a 10 pixel gap: above a box at y 330, 330 - 10 - 200 = 120. With the box at 190,
// above gives -20 and below ends at 820 of 800, so the warning goes to y 0 and overlaps the box.
INSTANTIATE_TEST_SUITE_P(Table, WarningPlaces,
    testing::Values(
        PlaceCase{"NoBoxCentred", QRect(0, 0, 1280, 800), QSize(600, 200), {}, QRect(340, 300, 600, 200)},
        PlaceCase{"BoxAsideStaysCentred", QRect(0, 0, 1280, 800), QSize(600, 200), {QRect(0, 0, 200, 200)},
            QRect(340, 300, 600, 200)},
        PlaceCase{"AboveTheQuestionOn1920x1080", QRect(0, 0, 1920, 1080), QSize(600, 200),
            {QRect(660, 330, 600, 420)}, QRect(660, 120, 600, 200)},
        PlaceCase{"BelowWhenTheBoxIsHigh", QRect(0, 0, 1280, 800), QSize(600, 200),
            {QRect(340, 100, 600, 420)}, QRect(340, 530, 600, 200)},
        PlaceCase{"TopWhenNeitherFits1280x800", QRect(0, 0, 1280, 800), QSize(600, 200),
            {QRect(340, 190, 600, 420)}, QRect(340, 0, 600, 200)},
        PlaceCase{"WindowOffsetOnAScreen", QRect(100, 50, 1920, 1080), QSize(600, 200),
            {QRect(760, 380, 600, 420)}, QRect(760, 170, 600, 200)}),
    [](const testing::TestParamInfo<PlaceCase>& info) { return std::string(info.param.name); });

} // namespace
