#pragma once

#include "vision/ROIInterface.h"

// A circular region (kind 4), a full disc or, with a positive inner radius, a ring.
// Elements: 0 inner radius, 1 outer radius, 2 centre.
// After every change 0 <= inner radius <= outer radius and the bounding rectangle is
// the square (centre - outer radius, 2 * outer radius).
class Circle : public ROIInterface {
public:
    Circle();

    int CenterX() const { return centerX_; }
    int CenterY() const { return centerY_; }
    int OuterRadius() const { return outerRadius_; }
    int InnerRadius() const { return innerRadius_; }
    // Sets centre and radii, then keeps the invariant.
    void SetGeometry(int centerX, int centerY, int outerRadius, int innerRadius);

    void FromJson(const QJsonObject& json) override;
    bool ReadText(QTextStream& stream, const QJsonObject& context) override;
    void ToJson(QJsonObject& json) const override;
    QString ToText() const override;
    void Paint(QPainter& painter) const override;
    void PaintScaled(QPainter& painter, float sx, float sy) const override;
    bool HitHandle(const QPoint& point, int& handle) const override;
    void Normalize() override;
    bool ContainsPoint(const QPoint& point) const override;
    cv::Mat ToMask() const override;
    void DragHandle(int handle, const QPoint& from, const QPoint& to) override;
    void Nudge(int element, int direction, int width, int height) override;
    void Translate(int dx, int dy, int width, int height) override;
    QPoint AnchorPoint() const override { return topLeft(); }
    int ShapeKind() const override { return kCircle; }
    QString ShapeName(int language) const override;
    int ElementCount() const override { return 3; }
    QString ElementName(int element) const override;

private:
    void NormalizeRadii();

    int centerX_ = 0;
    int centerY_ = 0;
    int outerRadius_ = 0;
    int innerRadius_ = 0;
};
