// The detection quality figures are only as good as the picture set's labels: a
// part must show in the cavity it is filed under and nowhere else, its size must
// be what its label says, and a set must come out the same every time.
#include "tools/mouldset/MouldSet.h"

#include <gtest/gtest.h>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <string>

namespace {

const mouldset::MouldSet& LidSet()
{
    static const mouldset::MouldSet set(samplegen::lidMouldScene(), 11, 1);
    return set;
}

bool Same(const cv::Mat& a, const cv::Mat& b)
{
    return a.size() == b.size() && cv::norm(a, b, cv::NORM_INF) == 0;
}

TEST(MouldSet, APictureFollowsFromItsSeedAndNumberAlone)
{
    const mouldset::MouldSet again(samplegen::lidMouldScene(), 11, 1);
    const int combined = static_cast<int>(mouldset::Condition::Combined);
    EXPECT_TRUE(Same(LidSet().clean(combined).image, again.clean(combined).image));
    EXPECT_TRUE(Same(LidSet().defect(40).image, again.defect(40).image));
    // Two cycles in the same condition still differ, by their noise at least.
    const int conditions = static_cast<int>(mouldset::Condition::Count);
    EXPECT_FALSE(Same(LidSet().clean(0).image, LidSet().clean(conditions).image));
    EXPECT_EQ(LidSet().clean(combined).condition, mouldset::Condition::Combined);
    EXPECT_EQ(LidSet().defect(40).part, 40 % static_cast<int>(LidSet().parts().size()));
}

TEST(MouldSet, EveryPartShowsInItsOwnCavityOnly)
{
    const auto& set = LidSet();
    ASSERT_FALSE(set.parts().empty());
    for (const mouldset::LeftPart& part : set.parts()) {
        SCOPED_TRACE(part.label);
        EXPECT_EQ(part.cavity, 0);
        const cv::Rect cavity = set.mould().cavities[static_cast<size_t>(part.cavity)].outline.bounds();
        cv::Mat1b changed = cv::abs(part.change) > 3.0;
        const cv::Rect inWindow = cv::boundingRect(changed) + part.window.tl();
        // Its shadow may fall a little past the cavity's edge, no further.
        const cv::Rect allowed = (cavity + cv::Size(40, 40)) - cv::Point(20, 20);
        EXPECT_EQ(inWindow & allowed, inWindow);
        // Most of what it covers looks different from the empty cavity.
        EXPECT_GE(cv::countNonZero(changed), part.area_px / 2);
        EXPECT_GT(part.area_px, 0);
    }
}

TEST(MouldSet, FragmentsAreTheSizeTheirLabelsSay)
{
    const struct {
        const char* label;
        double share;
    } cases[] = {{"fragment 5% dark", 0.05}, {"fragment 1% light", 0.01}, {"fragment 0.25% clear", 0.0025},
        {"thin sheet 10% clear", 0.10}, {"fragment 2% at the wall low-contrast", 0.02},
        {"fragment 0.5% at the wall rimmed", 0.005}};
    for (const auto& c : cases) {
        int found = 0;
        for (const mouldset::LeftPart& part : LidSet().parts()) {
            if (part.label != c.label)
                continue;
            ++found;
            EXPECT_NEAR(part.share, c.share, c.share * 0.25) << c.label << " in cavity " << part.cavity;
        }
        EXPECT_EQ(found, 1) << c.label;
    }
}

// Low-contrast parts are what the set is for: a body whose grey is within a few
// tens of levels of the steel's, neither invisible nor plainly light or dark.
TEST(MouldSet, LowContrastBodiesDifferFromTheSteelByTensOfLevels)
{
    int checked = 0;
    for (const mouldset::LeftPart& part : LidSet().parts()) {
        const bool faint = part.plastic == mouldset::Plastic::LowContrast
            || part.plastic == mouldset::Plastic::LowContrastRim;
        if (!faint || part.share < 0.02 || part.kind == mouldset::Defect::Flash
            || part.kind == mouldset::Defect::WallFragment)
            continue;
        ++checked;
        EXPECT_GE(std::abs(part.level), 6) << part.label;
        EXPECT_LE(std::abs(part.level), 35) << part.label;
    }
    EXPECT_GE(checked, 10);
}

} // namespace
