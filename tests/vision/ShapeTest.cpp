/*
 * Checks rectangles, circles and polygons through the interface they share: stored text, clamping,
 * nudging, dragging, hit tests, masks and painting, on a 640 x 480 image. ReadShape takes the path
 * of stored data: it reads the point count, creates the shape by kind, lets it read the rest and
 * then normalizes it. Rect and Polygon skip that path and build shapes straight from coordinates,
 * so nothing is clamped on the way. Many tests walk a table of cases, and the failure message
 * names the case.
 */
#include "vision/Circle.h"
#include "vision/ClustomRect.h"
#include "vision/RePolygon.h"

#include <QImage>
#include <QPainter>
#include <QTextStream>

#include <gtest/gtest.h>

#include <opencv2/core.hpp>

namespace {

// The expected limits below follow from this size: with a 3 pixel margin, x runs from 3 to 637 and
// y from 3 to 477.
constexpr int kWidth = 640;
constexpr int kHeight = 480;

// A shape read from the stored form of a region row's shape part, as the table loader does it.
std::unique_ptr<ROIInterface> ReadShape(int kind, const QString& text, bool* accepted = nullptr)
{
    // The stream works on a QString it can point to, and the argument is const, so it gets a copy
    // that is declared first and outlives it.
    QString copy = text;
    QTextStream stream(&copy, QIODevice::ReadOnly);
    int pointCount = 0;
    // Taken off the stream before ReadText, which therefore starts at the first coordinate and
    // learns the count through the context. Rectangles and circles store 0 here.
    stream >> pointCount;
    auto shape = CreateShape(kind);
    const QJsonObject context{{"width", kWidth}, {"height", kHeight}, {"pointCount", pointCount}};
    const bool ok = shape->ReadText(stream, context);
    if (accepted)
        *accepted = ok;
    // Runs after a refusal too, so callers see the normalized shape whatever ReadText returned.
    shape->Normalize();
    return shape;
}

// QRect corners are inclusive: Rect(10, 20, 29, 59) is 20 wide and 40 high. Corners may be passed
// inverted, which gives an empty rectangle.
std::unique_ptr<ClustomRect> Rect(int left, int top, int right, int bottom)
{
    auto rect = std::make_unique<ClustomRect>();
    rect->setTopLeft(QPoint(left, top));
    rect->setBottomRight(QPoint(right, bottom));
    return rect;
}

std::unique_ptr<RePolygon> Polygon(const QVector<QPoint>& points)
{
    auto polygon = std::make_unique<RePolygon>();
    polygon->SetVertices(points);
    return polygon;
}

} // namespace

TEST(Shapes, CreateShapeFallsBackToRectangleForUnknownKinds)
{
    EXPECT_EQ(ROIInterface::kPolygon, CreateShape(2)->ShapeKind());
    EXPECT_EQ(ROIInterface::kCircle, CreateShape(4)->ShapeKind());
    // The values around 2 and 4 and a negative one have to end as a usable rectangle, not as a
    // null pointer.
    for (int kind : {0, 1, 3, 5, -1})
        EXPECT_EQ(ROIInterface::kRectangle, CreateShape(kind)->ShapeKind()) << kind;
}

TEST(Shapes, StoredTextFormsReadBackUnchanged)
{
    // A circle packs both radii into its last number, the inner one times 65536 plus the outer
    // one. With centre (200, 150) and outer radius 80 the box starts at (120, 70) and is 160 wide.
    // A plain 100 means no inner radius. A polygon's box is as wide as its largest x minus its
    // smallest, here 60 - 10 = 50, and its text ends in a space.
    const struct {
        int kind;
        QString text;
        QRect bounds;
    } cases[] = {
        {1, "0 50 50 100 100", QRect(QPoint(50, 50), QPoint(100, 100))},
        {4, QString("0 200 150 %1").arg(30 * 65536 + 80), QRect(120, 70, 160, 160)},
        {4, "0 320 240 100", QRect(220, 140, 200, 200)},
        {2, "3 10 10 60 10 35 50 ", QRect(10, 10, 50, 40)},
    };
    for (const auto& c : cases) {
        auto shape = ReadShape(c.kind, c.text);
        EXPECT_EQ(c.text, shape->ToText()) << c.text.toStdString();
        EXPECT_EQ(c.bounds, static_cast<QRect>(*shape)) << c.text.toStdString();
    }
}

TEST(Shapes, StoredCoordinatesAreClampedIntoTheImage)
{
    // Rectangle corners and polygon vertices are cut to the margin, while a circle keeps its
    // centre and gives up radius. In the last case the centre is 100 from the left and top, so
    // both radii, 150 and 120, become 100 - 3 = 97.
    const struct {
        int kind;
        QString text;
        QString expected;
    } cases[] = {
        {1, "0 0 0 100 100", "0 3 3 100 100"},
        {1, "0 50 50 640 480", "0 50 50 637 477"},
        {1, "0 -7 2 700 900", "0 3 3 637 477"},
        {2, "3 0 0 640 10 320 480 ", "3 3 3 637 10 320 477 "},
        // Centre (5, 100), outer radius 40: shrunk to centre x - 3.
        {4, "0 5 100 40", "0 5 100 2"},
        // Too close to the right edge: width - centre x - 1.
        {4, "0 600 240 100", "0 600 240 39"},
        // The inner radius is fitted the same way and never exceeds the outer one.
        {4, QString("0 100 100 %1").arg(150 * 65536 + 120), QString("0 100 100 %1").arg(97 * 65536 + 97)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, ReadShape(c.kind, c.text)->ToText()) << c.text.toStdString();
}

TEST(Shapes, PolygonRowWithMorePointsThanItHoldsIsRefused)
{
    bool accepted = true;
    auto shape = ReadShape(2, "9000 10 10 20 20 30 30 ", &accepted);
    EXPECT_FALSE(accepted);
    // The three readable points must not survive the refusal as a partial polygon.
    EXPECT_EQ(0, shape->ElementCount());

    // A negative count is refused as well; ReadShape overwrites the flag, so the earlier result
    // does not leak into this check.
    ReadShape(2, "-1 ", &accepted);
    EXPECT_FALSE(accepted);

    // Exactly the capacity still loads.
    QString full = QString::number(RePolygon::kMaxVertices) + ' ';
    // Fills rows of 500 points, so no two are alike: i = 499 gives (509, 10) and i = 500 gives
    // (10, 11).
    for (int i = 0; i < RePolygon::kMaxVertices; ++i)
        full += QString("%1 %2 ").arg(10 + i % 500).arg(10 + i / 500);
    shape = ReadShape(2, full, &accepted);
    EXPECT_TRUE(accepted);
    EXPECT_EQ(RePolygon::kMaxVertices, shape->ElementCount());
}

TEST(Shapes, CircleRadiiStayOrderedWhenNudged)
{
    // Element 0 is the inner radius and element 1 the outer, the reverse of the order SetGeometry
    // takes them in. For radii the direction picks a step size: 0 adds 10, 1 adds 1 and 3 takes
    // off 10.
    const struct {
        int element;
        int direction;
        int steps;
        int outer;
        int inner;
    } cases[] = {
        {0, 0, 3, 50, 50}, // inner +10 three times from 30: capped at the outer radius
        {0, 3, 4, 50, 0}, // inner -10 four times: not below 0
        {0, 1, 1, 50, 31}, // inner +1
        {1, 3, 3, 20, 20}, // outer -10 three times drags the inner radius along
        {1, 3, 10, 0, 0}, // outer never becomes negative
        {1, 0, 1, 60, 30}, // outer +10
    };
    for (const auto& c : cases) {
        Circle circle;
        circle.SetGeometry(200, 200, 50, 30);
        // Nudge and Normalize run as a pair at every step, and 0 <= inner <= outer is checked
        // after both. Taking 10 off the outer radius three times gives 40, 30, 20; the inner one
        // stays at 30 until the last step pulls it to 20.
        for (int i = 0; i < c.steps; ++i) {
            circle.Nudge(c.element, c.direction, kWidth, kHeight);
            circle.Normalize();
        }
        EXPECT_EQ(c.outer, circle.OuterRadius()) << c.element << "/" << c.direction;
        EXPECT_EQ(c.inner, circle.InnerRadius()) << c.element << "/" << c.direction;
        EXPECT_LE(0, circle.InnerRadius());
        EXPECT_LE(circle.InnerRadius(), circle.OuterRadius());
    }
}

TEST(Shapes, NudgeMovesOneCornerOrVertexAndKeepsItOffTheBorder)
{
    auto rect = Rect(3, 50, 100, 100);
    rect->Nudge(0, ROIInterface::kLeftward, kWidth, kHeight); // would leave the image: held at 3
    EXPECT_EQ(QRect(QPoint(3, 50), QPoint(100, 100)), static_cast<QRect>(*rect));
    // Element 1 is the bottom right corner, so the top left one has to stay where it is.
    rect->Nudge(1, ROIInterface::kDown, kWidth, kHeight);
    EXPECT_EQ(QRect(QPoint(3, 50), QPoint(100, 101)), static_cast<QRect>(*rect));

    auto polygon = Polygon({{10, 10}, {636, 10}, {300, 200}});
    polygon->Nudge(1, ROIInterface::kRightward, kWidth, kHeight);
    // The first nudge takes x from 636 to 637, the second is held there by the margin.
    polygon->Nudge(1, ROIInterface::kRightward, kWidth, kHeight);
    polygon->Nudge(7, ROIInterface::kRightward, kWidth, kHeight); // no such vertex
    EXPECT_EQ(QPoint(637, 10), polygon->Vertices()[1]);
    EXPECT_EQ(QPoint(10, 10), polygon->Vertices()[0]);

    Circle circle;
    circle.SetGeometry(200, 200, 50, 0);
    // Element 2 of a circle is its centre, which moves by one pixel like a corner or vertex.
    circle.Nudge(2, ROIInterface::kUp, kWidth, kHeight);
    EXPECT_EQ(199, circle.CenterY());
}

TEST(Shapes, RectangleClampShiftsOrCuts)
{
    // With keepSize the rectangle is shifted whole: (-10, 0) to (40, 30) moves by 13 and 3 and
    // ends at (53, 33). Without it the edges outside are cut and the others stay, so the same
    // input still ends at (40, 30).
    const struct {
        QRect in;
        bool keepSize;
        QRect out;
    } cases[] = {
        {QRect(QPoint(-10, 0), QPoint(40, 30)), true, QRect(QPoint(3, 3), QPoint(53, 33))},
        {QRect(QPoint(600, 450), QPoint(660, 490)), true, QRect(QPoint(577, 437), QPoint(637, 477))},
        {QRect(QPoint(-10, 0), QPoint(40, 30)), false, QRect(QPoint(3, 3), QPoint(40, 30))},
        {QRect(QPoint(600, 450), QPoint(660, 490)), false, QRect(QPoint(600, 450), QPoint(637, 477))},
        // Inverted rectangles are put right first.
        {QRect(QPoint(100, 100), QPoint(50, 60)), false, QRect(QPoint(50, 60), QPoint(100, 100))},
    };
    for (const auto& c : cases) {
        // ClampRect changes its argument in place; the copy keeps the input for the message.
        QRect r = c.in;
        ClampRect(r, kWidth, kHeight, c.keepSize);
        EXPECT_EQ(c.out, r) << c.in.left() << "," << c.in.top() << " keep " << c.keepSize;
    }
}

TEST(Shapes, RectangleHandlesAnswerOnlyWhenSelected)
{
    auto rect = Rect(100, 100, 299, 199); // 200 x 100
    // Starts at a valid index to show that a miss writes -1 instead of leaving the old value.
    int handle = 5;
    EXPECT_FALSE(rect->HitHandle(QPoint(100, 100), handle));
    EXPECT_EQ(-1, handle);
    EXPECT_TRUE(rect->ContainsPoint(QPoint(85, 150))); // selection plays no part

    rect->SetSelected(1);
    // Handles are numbered row by row from the top: 0 to 2 above, 3 and 4 at the sides, 5 to 7
    // below. A point need not be exactly on the edge, but the middle of the rectangle belongs to
    // no handle.
    const struct {
        QPoint at;
        int handle;
    } cases[] = {
        {{105, 95}, 0},
        {{295, 110}, 2},
        {{90, 190}, 5},
        {{310, 205}, 7},
        {{120, 150}, 3},
        {{260, 150}, 4},
        {{200, 110}, 1},
        {{200, 190}, 6},
        {{200, 150}, -1},
        {{400, 400}, -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.handle >= 0, rect->HitHandle(c.at, handle)) << c.at.x() << "," << c.at.y();
        EXPECT_EQ(c.handle, handle) << c.at.x() << "," << c.at.y();
    }
}

TEST(Shapes, DraggingARectangleHandleMovesItsEdges)
{
    const QPoint from(0, 0), to(5, 7);
    // The drag is the difference (5, 7). Corner handles apply both parts, side handles one: handle
    // 3 moves the left edge by 5 and ignores the 7. Handle 8 does not exist and changes nothing.
    const struct {
        int handle;
        QRect out;
    } cases[] = {
        {0, QRect(QPoint(105, 107), QPoint(200, 200))},
        {1, QRect(QPoint(100, 107), QPoint(200, 200))},
        {2, QRect(QPoint(100, 107), QPoint(205, 200))},
        {3, QRect(QPoint(105, 100), QPoint(200, 200))},
        {4, QRect(QPoint(100, 100), QPoint(205, 200))},
        {5, QRect(QPoint(105, 100), QPoint(200, 207))},
        {6, QRect(QPoint(100, 100), QPoint(200, 207))},
        {7, QRect(QPoint(100, 100), QPoint(205, 207))},
        {8, QRect(QPoint(100, 100), QPoint(200, 200))},
    };
    for (const auto& c : cases) {
        // A fresh rectangle for every handle, so the drags do not add up.
        auto rect = Rect(100, 100, 200, 200);
        rect->DragHandle(c.handle, from, to);
        EXPECT_EQ(c.out, static_cast<QRect>(*rect)) << c.handle;
    }
}

TEST(Shapes, CircleHandlesLieOnTheRim)
{
    Circle circle;
    circle.SetGeometry(300, 200, 100, 0);
    int handle = 0;
    EXPECT_FALSE(circle.HitHandle(QPoint(300, 300), handle));
    circle.SetSelected(1);
    // Here the numbering starts at the bottom, unlike the rectangle's: 0 to 2 lie below the centre
    // and 5 to 7 above. The diagonal points are about 100 * 0.707 = 70 pixels from the centre on
    // both axes.
    const struct {
        QPoint at;
        int handle;
    } cases[] = {
        {{300, 300}, 1},
        {{300, 100}, 6},
        {{400, 200}, 4},
        {{200, 200}, 3},
        {{230, 270}, 0},
        {{370, 270}, 2},
        {{230, 130}, 5},
        {{370, 130}, 7},
        {{300, 200}, -1},
        {{300, 330}, -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.handle >= 0, circle.HitHandle(c.at, handle)) << c.at.x() << "," << c.at.y();
        EXPECT_EQ(c.handle, handle) << c.at.x() << "," << c.at.y();
    }
    // Pulling the bottom handle 30 pixels outwards takes the radius from 100 to 130.
    circle.DragHandle(1, QPoint(300, 300), QPoint(300, 330));
    EXPECT_EQ(130, circle.OuterRadius());
}

TEST(Shapes, LargePolygonIsHitOnlyInsideItsOutline)
{
    // A right triangle whose bounding box is 200 x 200.
    auto large = Polygon({{100, 100}, {300, 100}, {100, 300}});
    EXPECT_TRUE(large->ContainsPoint(QPoint(150, 150)));
    EXPECT_FALSE(large->ContainsPoint(QPoint(280, 280))); // in the box, outside the outline
    EXPECT_FALSE(large->ContainsPoint(QPoint(100, 200))); // on the outline, not strictly inside

    // A small one answers by its grown bounding rectangle.
    auto small = Polygon({{100, 100}, {140, 100}, {100, 140}});
    // Beyond the slanted edge, since 135 + 135 exceeds 240, yet inside the box, which is what
    // counts for a small polygon.
    EXPECT_TRUE(small->ContainsPoint(QPoint(135, 135)));
    EXPECT_TRUE(small->ContainsPoint(QPoint(85, 85)));
    EXPECT_FALSE(small->ContainsPoint(QPoint(150, 100)));

    int handle = 0;
    large->SetSelected(1);
    // A polygon's handle is the index of the vertex, and 10 pixels off (300, 100) on both axes is
    // still a hit.
    EXPECT_TRUE(large->HitHandle(QPoint(290, 110), handle));
    EXPECT_EQ(1, handle);
}

TEST(Shapes, PolygonTranslateStopsAtTheImageEdges)
{
    auto polygon = Polygon({{10, 10}, {60, 10}, {35, 50}});
    // The axes are limited separately: x moves by 10 of the 30 asked for, y by the full 4.
    // Translate goes up to the edge itself, not to the margin that Nudge keeps.
    polygon->Translate(-30, -4, kWidth, kHeight); // left edge stops at 0
    EXPECT_EQ(QRect(0, 6, 50, 40), static_cast<QRect>(*polygon));
    polygon->Translate(1000, 0, kWidth, kHeight); // right edge stops at the last column
    EXPECT_EQ(kWidth - 1, polygon->right());
}

TEST(Shapes, SameAsComparesKindAndGeometry)
{
    auto rect = Rect(100, 100, 199, 199);
    Circle circle;
    circle.SetGeometry(150, 150, 50, 0);
    // Makes sure the boxes agree, so that the kind alone must tell the two apart below.
    ASSERT_EQ(static_cast<QRect>(*rect), static_cast<QRect>(circle));
    EXPECT_FALSE(rect->IsSameAs(circle));
    EXPECT_FALSE(circle.IsSameAs(*rect));

    std::unique_ptr<ROIInterface> shapes[]
        = {Rect(10, 20, 30, 40), std::make_unique<Circle>(), Polygon({{10, 10}, {60, 10}, {35, 50}})};
    static_cast<Circle*>(shapes[1].get())->SetGeometry(200, 150, 80, 30);
    for (const auto& shape : shapes) {
        auto copy = CloneShape(*shape);
        EXPECT_TRUE(copy->IsSameAs(*shape)) << shape->ShapeKind();
        EXPECT_EQ(shape->ToText(), copy->ToText());
        // All three shapes lie well inside the image, so neither Translate nor Normalize can
        // swallow the one pixel shift.
        copy->Translate(1, 0, kWidth, kHeight);
        copy->Normalize();
        EXPECT_FALSE(copy->IsSameAs(*shape)) << shape->ShapeKind();
    }
}

TEST(Shapes, MasksCoverTheShapeInsideItsBoundingRectangle)
{
    const cv::Mat rectMask = Rect(10, 20, 29, 59)->ToMask();
    EXPECT_EQ(cv::Size(20, 40), rectMask.size());
    EXPECT_EQ(20 * 40, cv::countNonZero(rectMask));

    Circle ring;
    ring.SetGeometry(100, 100, 20, 10);
    // Mask coordinates count from the corner of the box, which puts the centre at (20, 20). Since
    // at() takes row, then column, (20, 35) is 15 pixels to the right, between the radii 10 and
    // 20.
    const cv::Mat ringMask = ring.ToMask();
    ASSERT_EQ(cv::Size(40, 40), ringMask.size());
    EXPECT_EQ(0, ringMask.at<uchar>(20, 20)); // the hole
    EXPECT_EQ(255, ringMask.at<uchar>(20, 35)); // the ring
    EXPECT_EQ(0, ringMask.at<uchar>(1, 1)); // outside the disc

    const cv::Mat triangle = Polygon({{10, 10}, {60, 10}, {10, 60}})->ToMask();
    ASSERT_EQ(cv::Size(50, 50), triangle.size());
    EXPECT_EQ(255, triangle.at<uchar>(5, 5));
    // The slanted edge runs where row plus column is 50, so 90 is outside.
    EXPECT_EQ(0, triangle.at<uchar>(45, 45));

    // Empty shapes give empty masks rather than failing.
    EXPECT_TRUE(Circle().ToMask().empty());
    EXPECT_TRUE(Rect(50, 50, 40, 40)->ToMask().empty());
    EXPECT_TRUE(RePolygon().ToMask().empty());
}

TEST(Shapes, PaintingUsesTheCallersPenAndGivesItBack)
{
    QImage image(100, 100, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    painter.setPen(QPen(Qt::green, 1));

    Circle circle;
    circle.SetGeometry(50, 50, 40, 20);
    circle.SetSelected(1);
    circle.Paint(painter);
    // Painted after the selected circle and unselected itself: a pen left behind by the circle
    // would show in its colour.
    auto rect = Rect(5, 5, 20, 20);
    rect->Paint(painter);
    // The pen has to be read before end(), as it belongs to an active painter.
    EXPECT_EQ(QColor(Qt::green), painter.pen().color());
    EXPECT_EQ(1, painter.pen().width());
    painter.end();

    // The probes follow from the centre (50, 50): 50 - 40 is the top of the outer circle and 50 -
    // 20 that of the inner one.
    EXPECT_EQ(QColor(Qt::magenta).rgb(), image.pixel(50, 10)); // selected outline
    EXPECT_EQ(QColor(Qt::yellow).rgb(), image.pixel(50, 30)); // inner circle
    EXPECT_EQ(QColor(Qt::green).rgb(), image.pixel(5, 12)); // unselected, caller's colour
}

TEST(Shapes, NamesFollowTheLanguage)
{
    EXPECT_EQ(QString("rectangular "), ClustomRect().ShapeName(ROIInterface::kLanguageEnglish));
    EXPECT_EQ(QString("矩形"), ClustomRect().ShapeName(0));
    EXPECT_EQ(QString("圆形"), Circle().ShapeName(0));
    EXPECT_EQ(QString("Polygon"), RePolygon().ShapeName(ROIInterface::kLanguageEnglish));
    // Indices count from 0, the names shown from 1. The trailing spaces here and above are part of
    // the expected text.
    EXPECT_EQ(QString("Point 3 "), RePolygon().ElementName(2));
    EXPECT_EQ(QString("Outer R"), Circle().ElementName(1));
}
