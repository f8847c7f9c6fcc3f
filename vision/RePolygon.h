#pragma once

#include "vision/ROIInterface.h"

#include <QVector>

// A polygon region (kind 2) with up to kMaxVertices vertices in drawing order.
// Elements: one per vertex. After Normalize the bounding rectangle runs from the
// smallest to the largest vertex coordinates, so the right-most and lowest
// vertices lie just outside it.
class RePolygon : public ROIInterface {
public:
    static constexpr int kMaxVertices = 8096;

    RePolygon() = default;

    int VertexCount() const { return static_cast<int>(vertices_.size()); }
    const QVector<QPoint>& Vertices() const { return vertices_; }
    // Takes at most kMaxVertices points, then normalises.
    void SetVertices(const QVector<QPoint>& points);

    void FromJson(const QJsonObject& json) override;
    // Refuses (false) a point count outside 0..kMaxVertices.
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
    QPoint AnchorPoint() const override;
    int ShapeKind() const override { return kPolygon; }
    QString ShapeName(int language) const override;
    int ElementCount() const override { return VertexCount(); }
    QString ElementName(int element) const override;

private:
    QVector<QPoint> vertices_;
};
