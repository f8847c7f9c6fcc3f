/*
 * Checks where PlaceRegionLabels puts the text labels of image regions, with a made-up font so
 * that expected positions can be worked out by hand. label() builds the input, PlaceRegionLabels
 * returns one result per region in input order, and expectApartInside() tests the common rule for
 * whatever is shown. An empty text in a result means that the region got no label. The named tests
 * pin single placement choices; the last one repeats the common rule on random layouts.
 */
#include "teach/RegionLabelLayout.h"

#include "tests/support/PropertySeeds.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// A fixed-pitch font: 9 px a character, 18 px high.
QSizeF measure(const QString& text)
{
    // "1: 100 / 22044" has 14 characters and so measures 126 x 18 px; a two-digit number makes it
    // 135 px, while a bare number takes 9 or 18 px.
    return QSizeF(9.0 * text.size(), 18.0);
}

RegionLabel label(int number, const QRectF& region, bool selected = false)
{
    // failed is not in this list; tests that need it set it on the finished label.
    return {region, QStringLiteral("%1: 100 / 22044").arg(number), QString::number(number), selected};
}

// No two shown labels overlap, every shown one lies inside the view.
void expectApartInside(const std::vector<PlacedLabel>& placed, const QRectF& view)
{
    for (size_t i = 0; i < placed.size(); ++i) {
        if (placed[i].text.isEmpty())
            continue;
        // contains() accepts a box that touches the view's border, and intersects() below is false
        // for boxes that only share an edge, so flush placement passes.
        EXPECT_TRUE(view.contains(placed[i].box)) << "label " << i;
        for (size_t j = i + 1; j < placed.size(); ++j) {
            if (!placed[j].text.isEmpty()) {
                EXPECT_FALSE(placed[i].box.intersects(placed[j].box))
                    << placed[i].text.toStdString() << " runs into " << placed[j].text.toStdString();
            }
        }
    }
}

const QRectF kView(0, 0, 590, 332);

TEST(RegionLabels, RoomyRegionsGetTheirFullLabelAboveTheirBox)
{
    const std::vector<PlacedLabel> placed
        = PlaceRegionLabels({label(1, {50, 100, 100, 80}), label(2, {350, 100, 100, 80})}, kView, measure);
    ASSERT_EQ(placed.size(), 2u);
    EXPECT_EQ(placed[0].text, QStringLiteral("1: 100 / 22044"));
    // Region top 100, less 18 px of text height, less a 2 px gap, gives y 80; the left edges line
    // up.
    EXPECT_EQ(placed[0].box.topLeft(), QPointF(50, 100 - 18 - 2));
    EXPECT_EQ(placed[1].text, QStringLiteral("2: 100 / 22044"));
}

TEST(RegionLabels, LabelsOfStackedCavitiesStayApart)
{
    // Two cavities one above the other, 20 px apart: the second label may not sit on the first.
    const std::vector<PlacedLabel> placed
        = PlaceRegionLabels({label(6, {200, 60, 60, 40}), label(7, {200, 120, 60, 40})}, kView, measure);
    // The gap from y 100 to 120 holds exactly one label and its 2 px distance: above its region,
    // label 7 takes y 100 to 118.
    EXPECT_FALSE(placed[0].text.isEmpty());
    EXPECT_FALSE(placed[1].text.isEmpty());
    expectApartInside(placed, kView);
}

TEST(RegionLabels, CrowdedRegionsFallBackToTheirNumberAndTheSelectedKeepsItsFullLabel)
{
    // A 6 x 4 grid of cavities 10 px apart: no room between them for 15-character labels.
    std::vector<RegionLabel> labels;
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 6; ++column) {
            // Numbers run row by row from 1, so number 9 is row 1, column 2 and sits at index 8,
            // which the check on placed[8] relies on.
            const int number = row * 6 + column + 1;
            labels.push_back(label(number, {150.0 + column * 40, 100.0 + row * 40, 30, 30}, number == 9));
        }
    const std::vector<PlacedLabel> placed = PlaceRegionLabels(labels, kView, measure);
    expectApartInside(placed, kView);
    EXPECT_EQ(placed[8].text, labels[8].full);
    int numbersOnly = 0;
    for (size_t i = 0; i < placed.size(); ++i) {
        EXPECT_FALSE(placed[i].text.isEmpty()) << "every cavity keeps at least its number here";
        numbersOnly += placed[i].text == labels[i].number;
    }
    // A full label is at least 126 px wide and columns repeat every 40 px, so it spans more than
    // three of them. At least half of the 24 labels must have shrunk.
    EXPECT_GE(numbersOnly, 12);
}

TEST(RegionLabels, ALabelKeepsOffItsNeighboursWhileThereIsRoom)
{
    // Side by side, 20 px apart: the first label above its cavity would run over the second cavity.
    const QRectF first(100, 100, 40, 40);
    const QRectF second(160, 80, 40, 40);
    const std::vector<PlacedLabel> placed
        = PlaceRegionLabels({label(1, first), label(2, second)}, kView, measure);
    // Above, the first label would take x 100 to 226 and y 80 to 98, across the second cavity at x
    // 160 to 200, y 80 to 120. Below its own cavity it starts past y 140, clear of both.
    EXPECT_EQ(placed[0].text, QStringLiteral("1: 100 / 22044")) << "room enough below";
    EXPECT_FALSE(placed[0].box.intersects(second));
    EXPECT_FALSE(placed[1].box.intersects(first));
}

TEST(RegionLabels, SmallRegionsInsideALargeOneStillGetLabels)
{
    // Region 1 fills the view, so a label inside the view cannot avoid lying on a region. Keeping
    // off regions can only be a preference; as a strict rule it would leave these texts empty.
    const std::vector<PlacedLabel> placed = PlaceRegionLabels(
        {label(1, {0, 0, 590, 332}), label(2, {100, 100, 40, 40}), label(3, {300, 100, 40, 40})}, kView,
        measure);
    for (const PlacedLabel& p : placed)
        EXPECT_FALSE(p.text.isEmpty());
    expectApartInside(placed, kView);
}

TEST(RegionLabels, AFailedRegionKeepsItsFullLabelBeforeItsGoodNeighbours)
{
    // Three cavities in a row with room above for one full label only.
    const QRectF row(0, 0, 200, 100);
    std::vector<RegionLabel> labels
        = {label(1, {10, 40, 40, 40}), label(2, {80, 40, 40, 40}), label(3, {150, 40, 40, 40})};
    // The failed label is second in the list, so input order cannot be what decides. Started at
    // its cavity's left edge, x 80, it would end at 206 in a 200 px view, so it also has to shift
    // left.
    labels[1].failed = true;
    const std::vector<PlacedLabel> placed = PlaceRegionLabels(labels, row, measure);
    EXPECT_EQ(placed[1].text, labels[1].full);
    expectApartInside(placed, row);
}

TEST(RegionLabels, LabelsAtTheViewEdgeArePushedInsideAndOffViewRegionsHaveNone)
{
    // A label above region 1 would start at y -20. Region 3 shows only its last 10 x 10 px.
    const std::vector<PlacedLabel> placed = PlaceRegionLabels(
        {label(1, {560, 0, 25, 25}), label(2, {700, 100, 40, 40}), label(3, {-50, -50, 60, 60})}, kView,
        measure);
    EXPECT_FALSE(placed[0].text.isEmpty());
    EXPECT_TRUE(placed[1].text.isEmpty()) << "region off the view";
    EXPECT_FALSE(placed[2].text.isEmpty()) << "a region partly on the view keeps its label";
    expectApartInside(placed, kView);
}

TEST(RegionLabels, SelectedLabelWiderThanTheViewStillShows)
{
    const QRectF narrow(0, 0, 100, 300);
    const std::vector<PlacedLabel> placed
        = PlaceRegionLabels({label(1, {10, 100, 50, 50}, true)}, narrow, measure);
    EXPECT_EQ(placed[0].text, QStringLiteral("1: 100 / 22044"));
    // 126 px of text cannot fit 100 px, so the start of the text is what stays in sight.
    // expectApartInside() is not used here, as it wants the whole box within the view.
    EXPECT_EQ(placed[0].box.left(), 0);
}

// Random region sets at random view sizes: shown labels never overlap, stay on
// the view, and the selected region's label is always the full one.
TEST(RegionLabels, RandomRegionSetsNeverOverlap)
{
    const testsupport::SeedBatch batch = testsupport::seedBatch(200);
    std::cout << "seed base " << batch.base << " runs " << batch.runs << std::endl;
    for (int run = 0; run < batch.runs; ++run) {
        const uint32_t seed = batch.seed(run);
        // Shown with a failure, so that the one bad layout can be run again alone.
        SCOPED_TRACE(testing::Message() << "MM_PROPERTY_SEED=" << seed << " MM_PROPERTY_RUNS=1");
        std::mt19937 random(seed);
        const auto uniform = [&random](double low, double high) {
            return std::uniform_real_distribution<double>(low, high)(random);
        };
        // At least 150 px wide, because the widest label, 15 characters for numbers from 10 up,
        // takes 135 px and must fit for expectApartInside() to hold.
        const QRectF view(0, 0, uniform(150, 1900), uniform(150, 1000));
        const int count = std::uniform_int_distribution<int>(1, 50)(random);
        // -1 stands for no selection.
        const int selected = std::uniform_int_distribution<int>(-1, count - 1)(random);
        std::vector<RegionLabel> labels;
        for (int i = 0; i < count; ++i) {
            const QRectF region(
                uniform(-100, view.width()), uniform(-100, view.height()), uniform(3, 400), uniform(3, 300));
            labels.push_back(label(i + 1, region, i == selected));
            labels.back().failed = std::bernoulli_distribution(0.2)(random);
        }
        const std::vector<PlacedLabel> placed = PlaceRegionLabels(labels, view, measure);
        ASSERT_EQ(placed.size(), labels.size());
        expectApartInside(placed, view);
        // A selected region can lie wholly off the view, for example x -100 with width 50, and is
        // then not owed a label.
        if (selected >= 0 && labels[static_cast<size_t>(selected)].region.intersects(view)) {
            EXPECT_EQ(placed[static_cast<size_t>(selected)].text, labels[static_cast<size_t>(selected)].full);
        }
        if (HasFailure())
            break;
    }
}

} // namespace
