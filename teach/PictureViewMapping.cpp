#include "teach/PictureViewMapping.h"

#include "monitor/ViewTransform.h"

#include <algorithm>
#include <cmath>

PictureViewMapping::PictureViewMapping(QSize picture, QSize view, double zoomX, double zoomY, QPointF pan)
    : picture_(picture)
    , view_(view)
    , zoomX_(zoomX)
    , zoomY_(zoomY)
    , pan_(pan)
{
    if (picture.isEmpty() || view.isEmpty())
        return; // nothing to fit: picture pixels are view pixels
    const double across = static_cast<double>(view.width()) / picture.width();
    const double down = static_cast<double>(view.height()) / picture.height();
    fit_ = std::min(across, down);
    // The picture fills the view one way exactly; the band takes the rest of the other.
    if (across <= down)
        fitOrigin_ = QPointF(0, (view.height() - picture.height() * fit_) / 2);
    else
        fitOrigin_ = QPointF((view.width() - picture.width() * fit_) / 2, 0);
}

PictureViewMapping::PictureViewMapping(QSize picture, QSize view, const ViewTransform& transform)
    : PictureViewMapping(picture, view, transform.scaleX(), transform.scaleY(),
        QPointF(transform.offsetX(), transform.offsetY()))
{ }

QPointF PictureViewMapping::toView(const QPointF& picture) const
{
    return QPointF(pan_.x() + zoomX_ * (fitOrigin_.x() + fit_ * picture.x()),
        pan_.y() + zoomY_ * (fitOrigin_.y() + fit_ * picture.y()));
}

QRectF PictureViewMapping::toView(const QRectF& picture) const
{
    return QRectF(toView(picture.topLeft()), toView(picture.bottomRight()));
}

QPointF PictureViewMapping::toPicture(const QPointF& view) const
{
    return QPointF(((view.x() - pan_.x()) / zoomX_ - fitOrigin_.x()) / fit_,
        ((view.y() - pan_.y()) / zoomY_ - fitOrigin_.y()) / fit_);
}

QPoint PictureViewMapping::pixelAt(const QPoint& view) const
{
    // A view position on a pixel edge belongs to the pixel right of or below
    // it, whatever the rounding of a fractional scale.
    constexpr double kEdge = 1e-9;
    const QPointF picture = toPicture(QPointF(view)) + QPointF(kEdge, kEdge);
    return QPoint(static_cast<int>(std::floor(picture.x())), static_cast<int>(std::floor(picture.y())));
}
