#include "widgets/FingerScrolling.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QEvent>
#include <QScroller>
#include <QScrollerProperties>
#include <QVariant>

namespace {

// A page that goes out of sight while it still glides would keep the
// finger's next drag, on whatever page comes up, for its own glide.
class StopGlideOnHide : public QObject {
public:
    explicit StopGlideOnHide(QAbstractScrollArea* area)
        : QObject(area)
        , area_(area)
    {
        area->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == area_ && event->type() == QEvent::Hide) {
            QScroller::scroller(area_->viewport())->stop();
            QScroller::scroller(area_)->stop();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QAbstractScrollArea* area_;
};

} // namespace

namespace fingerscrolling {

const char* barStyleSheet()
{
    return "QScrollBar:vertical{width: 44px;background-color: #333333;margin: 0px;}"
           "QScrollBar:horizontal{height: 44px;background-color: #333333;margin: 0px;}"
           "QScrollBar::handle{background-color: #959595;border-radius: 6px;min-width: 60px;min-height: "
           "60px;}"
           "QScrollBar::handle:pressed{background-color: #2687F2;}"
           "QScrollBar::add-line,QScrollBar::sub-line{width: 0px;height: 0px;}"
           "QScrollBar::add-page,QScrollBar::sub-page{background: none;}";
}

void enable(QAbstractScrollArea* area)
{
    if (!area)
        return;
    // Item views move by whole rows unless told otherwise, which a finger cannot follow.
    if (auto* view = qobject_cast<QAbstractItemView*>(area)) {
        view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    }
    // One scroller gesture per object: the mouse drag on the viewport, touch on the area.
    QScroller::grabGesture(area->viewport(), QScroller::LeftMouseButtonGesture);
    QScroller::grabGesture(area, QScroller::TouchGesture);
    for (QObject* target : {static_cast<QObject*>(area->viewport()), static_cast<QObject*>(area)}) {
        QScroller* scroller = QScroller::scroller(target);
        QScrollerProperties properties = scroller->scrollerProperties();
        // A panel page that bounces past its ends only looks broken.
        properties.setScrollMetric(QScrollerProperties::HorizontalOvershootPolicy,
            QVariant::fromValue(QScrollerProperties::OvershootAlwaysOff));
        properties.setScrollMetric(QScrollerProperties::VerticalOvershootPolicy,
            QVariant::fromValue(QScrollerProperties::OvershootAlwaysOff));
        // A tap reaches its control at once, not a quarter second later (keys
        // typed quickly would be lost); a drag still turns into a scroll.
        properties.setScrollMetric(QScrollerProperties::MousePressEventDelay, 0.0);
        scroller->setScrollerProperties(properties);
    }
    new StopGlideOnHide(area);
    area->setStyleSheet(area->styleSheet() + QString::fromLatin1(barStyleSheet()));
}

} // namespace fingerscrolling
