/*
 * Adapts the region interface to a plain rectangle, which keeps no geometry of its own: the
 * overrides read or move the inherited edges directly, so there is no second copy to hold in step.
 */
#pragma once

#include "vision/ROIInterface.h"

// A rectangular region (kind 1): the bounding rectangle itself is the shape.
// Elements: 0 top-left corner, 1 bottom-right corner.
class ClustomRect : public ROIInterface {
public:
    ClustomRect() = default;

    void FromJson(const QJsonObject& json) override;
    bool ReadText(QTextStream& stream, const QJsonObject& context) override;
    void ToJson(QJsonObject& json) const override;
    QString ToText() const override;
    void Paint(QPainter& painter) const override;
    void PaintScaled(QPainter& painter, float sx, float sy) const override;
    bool HitHandle(const QPoint& point, int& handle) const override;
    // Empty because there are no derived fields to rebuild; the inherited edges are the complete
    // geometry and stay as last set.
    void Normalize() override { }
    bool ContainsPoint(const QPoint& point) const override;
    cv::Mat ToMask() const override;
    void DragHandle(int handle, const QPoint& from, const QPoint& to) override;
    void Nudge(int element, int direction, int width, int height) override;
    void Translate(int dx, int dy, int width, int height) override;
    QPoint AnchorPoint() const override { return topLeft(); }
    int ShapeKind() const override { return kRectangle; }
    QString ShapeName(int language) const override;
    int ElementCount() const override { return 2; }
    QString ElementName(int element) const override;
};
