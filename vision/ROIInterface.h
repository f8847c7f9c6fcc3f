#pragma once

#include <QJsonObject>
#include <QPen>
#include <QPoint>
#include <QRect>
#include <QString>

#include <opencv2/core/mat.hpp>

#include <memory>

class QPainter;
class QTextStream;

// One detection region drawn on a camera image: a rectangle, a circle (or ring)
// or a polygon, in image pixels. The inherited QRect is the bounding rectangle;
// the detectors use only it and ToMask(), the camera view and the editor the rest.
//
// Shapes are plain values owned by a RegionParamSet and used on the GUI thread
// only; nothing here is locked.
class ROIInterface : public QRect {
public:
    // Shape kind codes, stored with each region row.
    static constexpr int kRectangle = 1;
    static constexpr int kPolygon = 2;
    static constexpr int kCircle = 4;

    // Display languages as the parameter block numbers them.
    static constexpr int kLanguageEnglish = 1;

    // Corners and edges of the rectangle handles (DragHandle codes).
    enum Handle {
        kTopLeft = 0,
        kTop = 1,
        kTopRight = 2,
        kLeft = 3,
        kRight = 4,
        kBottomLeft = 5,
        kBottom = 6,
        kBottomRight = 7,
    };
    // Nudge directions, as the step buttons "Y -1", "X -1", "Y +1", "X +1".
    enum Direction { kUp = 0, kLeftward = 1, kDown = 2, kRightward = 3 };

    ROIInterface()
        : QRect(0, 0, 0, 0)
    { }
    virtual ~ROIInterface() = default;

    virtual void FromJson(const QJsonObject& json) = 0;
    // Reads the coordinates that follow the point count of a stored region row.
    // context: {"width", "height"} of the image and the row's "pointCount".
    // Returns false when the row cannot describe this shape (treat it as damaged).
    virtual bool ReadText(QTextStream& stream, const QJsonObject& context) = 0;
    virtual void ToJson(QJsonObject& json) const = 0;
    // The shape part of a region row; it starts with the point count.
    virtual QString ToText() const = 0;
    // Draws with the painter's pen at width 3 (magenta when selected); the pen is restored after.
    virtual void Paint(QPainter& painter) const = 0;
    virtual void PaintScaled(QPainter& painter, float sx, float sy) const = 0;
    virtual bool IsSameAs(const ROIInterface& other) const;
    // Which handle of a selected shape lies under the point; -1 and false when not selected.
    virtual bool HitHandle(const QPoint& point, int& handle) const = 0;
    virtual void SetSelected(int selected) { selected_ = selected; }
    virtual int IsSelected() const { return selected_; }
    virtual void Normalize() = 0;
    virtual bool ContainsPoint(const QPoint& point) const = 0;
    // 8-bit mask the size of the bounding rectangle (empty when the rectangle is).
    virtual cv::Mat ToMask() const = 0;
    virtual void DragHandle(int handle, const QPoint& from, const QPoint& to) = 0;
    virtual void Nudge(int element, int direction, int width, int height) = 0;
    virtual void Translate(int dx, int dy, int width, int height) = 0;
    virtual QPoint AnchorPoint() const = 0;
    virtual int ShapeKind() const = 0;
    // Name in the given display language (English for 1, Chinese otherwise).
    virtual QString ShapeName(int language) const = 0;
    virtual int ElementCount() const = 0;
    // Label of an adjustable element (the element button of the camera view).
    virtual QString ElementName(int element) const = 0;

protected:
    ROIInterface(const ROIInterface&) = default;
    ROIInterface& operator=(const ROIInterface&) = default;

    // The caller's pen at width 3, magenta when this shape is selected.
    QPen OutlinePen(const QPen& callerPen) const;

    int selected_ = 0;
};

// A new shape for a stored kind: polygon for 2, circle for 4, rectangle otherwise.
std::unique_ptr<ROIInterface> CreateShape(int kind);
// A copy made the way stored regions are copied: through the JSON form, then normalised.
std::unique_ptr<ROIInterface> CloneShape(const ROIInterface& other);

// Stored and nudged coordinates keep 3 pixels off the image border: [3, size - 3].
int ClampCoordinate(int value, int size);

// Keeps a rectangle inside [3, width - 3] x [3, height - 3] after it has been made
// non-inverted: shifted as a whole with keepSize, each edge clamped on its own otherwise.
void ClampRect(QRect& rect, int width, int height, bool keepSize);

// The bounding rectangle as OpenCV counts it (same x, y, width, height).
inline cv::Rect ToCvRect(const QRect& rect)
{
    return cv::Rect(rect.x(), rect.y(), rect.width(), rect.height());
}
