#pragma once

#include <QPoint>
#include <QPointF>
#include <QRectF>
#include <QSize>

class ViewTransform;

// Where a camera picture lies in its view: scaled to fit with its own
// proportions and centred (the spare band is the view's background), then
// zoomed and panned by the main window's transform. Painting and the mouse
// both go through it, so a region is drawn where the operator sees it.
//
// A value, rebuilt for every paint and mouse event; GUI thread only.
class PictureViewMapping {
public:
    // Picture and view pixels coincide.
    PictureViewMapping() = default;
    PictureViewMapping(
        QSize picture, QSize view, double zoomX = 1.0, double zoomY = 1.0, QPointF pan = QPointF());
    PictureViewMapping(QSize picture, QSize view, const ViewTransform& transform);

    QSize viewSize() const { return view_; }
    // View pixels per picture pixel before the zoom, the same across and down.
    double fitScale() const { return fit_; }
    // The picture in the view before zoom and pan.
    QRectF fittedRect() const { return QRectF(fitOrigin_, QSizeF(picture_) * fit_); }
    // The picture on screen, zoom and pan included.
    QRectF pictureRect() const { return toView(QRectF(QPointF(0, 0), QSizeF(picture_))); }

    QPointF toView(const QPointF& picture) const;
    QRectF toView(const QRectF& picture) const;
    QPointF toPicture(const QPointF& view) const;
    // The picture pixel under a view position; left of or above the picture
    // (the band, or a panned-away picture) it is negative.
    QPoint pixelAt(const QPoint& view) const;

private:
    QSize picture_;
    QSize view_;
    double fit_ = 1.0;
    QPointF fitOrigin_;
    double zoomX_ = 1.0;
    double zoomY_ = 1.0;
    QPointF pan_;
};
