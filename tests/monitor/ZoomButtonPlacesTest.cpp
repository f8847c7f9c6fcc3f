#include "monitor/ZoomButtonPlaces.h"

#include <gtest/gtest.h>

namespace {

TEST(ZoomButtonPlaces, AWideViewKeepsTheRowAtItsFixedPlace)
{
    const std::vector<QRect> places = zoomButtonPlaces(QRect(0, 60, 1500, 900), 7);
    ASSERT_EQ(places.size(), 7u);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(places[static_cast<size_t>(i)], QRect(300 + 75 * i, 80, 70, 70)) << i;
}

// Views of the panels we ship whose row would leave the view: a tile of two
// cameras at 1280 x 800 and at 1920 x 1080 (the report form right of the view),
// a second tile, a view beside the image picker, a view one button wide.
TEST(ZoomButtonPlaces, StayInsideANarrowViewWithoutCoveringEachOther)
{
    const QRect views[] = {QRect(0, 60, 248, 680), QRect(0, 60, 547, 960), QRect(591, 60, 248, 680),
        QRect(0, 60, 760, 740), QRect(0, 60, 80, 400)};
    for (const QRect& view : views) {
        const std::vector<QRect> places = zoomButtonPlaces(view, 7);
        ASSERT_EQ(places.size(), 7u);
        for (size_t i = 0; i < places.size(); ++i) {
            EXPECT_GE(places[i].left(), view.left()) << i;
            EXPECT_LE(places[i].right(), view.right()) << i;
            EXPECT_EQ(places[i].size(), QSize(70, 70));
            for (size_t j = 0; j < i; ++j)
                EXPECT_FALSE(places[i].intersects(places[j])) << i << " covers " << j;
        }
        EXPECT_EQ(places.front().top(), 80) << "the first button stays where the operator knows it";
    }
}

} // namespace

namespace {

// The alarm banner above the grid moves the views down: the buttons follow
// them instead of standing on the banner's words.
TEST(ZoomButtonPlaces, FollowAViewThatTheAlarmBannerMovesDown)
{
    const QRect view(14, 254, 575, 406); // 1280 x 800 with the banner and the border
    const std::vector<QRect> places = zoomButtonPlaces(view, 7);
    for (const QRect& place : places)
        EXPECT_TRUE(view.contains(place));
    EXPECT_EQ(places.front().top(), view.top() + 20);
}

} // namespace
