/*
 * A slider whose value lives in QAbstractSlider and can be changed by two step buttons, a number
 * field or a drag of the handle. These inputs go through setValue(), which clamps to the range
 * and, on a change, calls sliderChange() to bring the field's text into line and repaint. The
 * groove and handle positions used for painting and for dragging come from the same functions, so
 * the handle stays under the finger.
 */
#include "widgets/Slider.h"

#include "widgets/Edit.h"
#include "widgets/SharedImages.h"
#include "widgets/TouchStyle.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

#include <cmath>

namespace {

// From the left: name 0 to 120, value field 135 to 215, minus button 220 to 290, then the groove
// from 295. The groove ends 5 pixels before the plus button, so these numbers and grooveLeft() and
// grooveWidth() must change together.
constexpr int kNameWidth = 120;
constexpr int kValueX = 135;
constexpr int kValueWidth = 80;
constexpr int kMinusX = 220;
constexpr int kButtonWidth = 70;
constexpr int kButtonHeight = 41;
constexpr int kHandleReach = 20; // a drag must start this close to the handle
constexpr double kTravel = 0.95; // share of the groove the handle travels

QString buttonStyle()
{
    return QStringLiteral(
        "QPushButton{background-color: #3498DB;color: #FFFFFF;font-family: SimHei;font-size: 22px;"
        "border: none;border-radius: 4px;}"
        "QPushButton:pressed{background-color: #FFC107;color: #3498DB;}");
}

} // namespace

Slider::Slider(int minimum, int maximum, int pageStep, int value, QWidget* parent, const QString& name)
    : QAbstractSlider(parent)
    , name_(name)
    , field_(new Edit(Edit::IntegerValidator | Edit::PlaceInParent, this))
    , plus_(new QPushButton(QStringLiteral("+ 1"), this))
    , minus_(new QPushButton(QStringLiteral("- 1"), this))
{
    setOrientation(Qt::Horizontal);
    // The range comes before the value because setValue() clamps: under the default range of 0 to
    // 99 a value of 150 would become 99. These calls can already reach sliderChange(), which needs
    // field_ to exist.
    setRange(minimum, maximum);
    setPageStep(pageStep);
    setValue(value);
    setMinimumHeight(50);
    setFont(touchstyle::pixelFont(22));

    field_->setAlignment(Qt::AlignCenter);
    field_->setTouchFont(touchstyle::pixelFont(22));
    field_->setRange(minimum, maximum);
    // Needed when the value equals the initial 0, since setValue() then reports no change and
    // sliderChange() does not fill the field.
    field_->setText(QString::number(this->value()));
    for (QPushButton* button : {plus_, minus_}) {
        button->setFixedSize(kButtonWidth, kButtonHeight);
        button->setStyleSheet(buttonStyle());
    }
    connect(plus_, &QPushButton::clicked, this, &Slider::Add);
    connect(minus_, &QPushButton::clicked, this, &Slider::Sub);
    // Half-typed text leaves the value alone. With a range of 10 to 100, "5" is ignored and "50"
    // sets 50.
    connect(field_, &QLineEdit::textChanged, this, [this](const QString& text) {
        bool isInteger = false;
        const int v = text.toInt(&isInteger);
        if (isInteger && v >= this->minimum() && v <= this->maximum())
            setValue(v);
    });
}

void Slider::Add()
{
    setValue(value() + 1);
}

void Slider::Sub()
{
    setValue(value() - 1);
}

void Slider::SetText(QString text)
{
    name_ = text;
    update();
}

// The centre travels 95% of the groove. At width 770 the groove is 400 pixels, so in a range of 0
// to 100 the value 50 gives 295 + 190 = 485. An empty span puts the handle at the left end instead
// of dividing by zero.
int Slider::handleX() const
{
    const int span = maximum() - minimum();
    const double share = span > 0 ? static_cast<double>(value() - minimum()) / span : 0.0;
    return grooveLeft() + static_cast<int>(std::lround(share * kTravel * grooveWidth()));
}

void Slider::resizeEvent(QResizeEvent* event)
{
    QAbstractSlider::resizeEvent(event);
    const int y = (height() - kButtonHeight) / 2;
    field_->setGeometry(kValueX, y, kValueWidth, kButtonHeight);
    minus_->move(kMinusX, y);
    plus_->move(width() - kButtonWidth, y);
}

void Slider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const SharedImages& images = sharedImages();
    painter.setPen(QColor(0x00, 0xFF, 0x00));
    // The fit is measured without wrapping, so the name shrinks towards one line first and wraps
    // if it is still too wide at the smallest size.
    painter.setFont(touchstyle::fittingFont(touchstyle::pixelFont(22), QRect(0, 0, kNameWidth, height()),
        Qt::AlignLeft | Qt::AlignVCenter, name_));
    painter.drawText(
        QRect(0, 0, kNameWidth, height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, name_);

    // The same rectangle as field_ gets in resizeEvent(); the picture lies behind the field.
    const QRect valueBox(kValueX, (height() - kButtonHeight) / 2, kValueWidth, kButtonHeight);
    if (!images.edit.isNull())
        painter.drawPixmap(valueBox, images.edit);

    const int grooveHeight = 16;
    const QRect groove(grooveLeft(), (height() - grooveHeight) / 2, grooveWidth(), grooveHeight);
    const QRect filled(groove.left(), groove.top(), handleX() - groove.left(), grooveHeight);
    if (images.sliderUp.isNull())
        painter.fillRect(groove, QColor(0x61, 0x61, 0x61));
    else
        painter.drawPixmap(groove, images.sliderUp);
    if (images.sliderDown.isNull())
        painter.fillRect(filled, QColor(0x26, 0x87, 0xF2));
    else
        painter.drawPixmap(filled, images.sliderDown);
    const QRect handle(handleX() - 20, (height() - 40) / 2, 40, 40);
    if (images.sliderTrack.isNull()) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(Qt::white);
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(handle);
    } else {
        painter.drawPixmap(handle, images.sliderTrack);
    }
}

void Slider::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && std::abs(event->pos().x() - handleX()) <= kHandleReach) {
        dragging_ = true;
        dragStartX_ = event->pos().x();
        dragStartValue_ = value();
        setSliderDown(true);
    }
    event->accept();
}

void Slider::mouseMoveEvent(QMouseEvent* event)
{
    if (!dragging_)
        return;
    // The reverse of handleX(): with 380 pixels of travel and a range of 0 to 100, 38 pixels add
    // 10. Counting from the value at the press keeps rounding errors from adding up.
    const double moved = static_cast<double>(event->pos().x() - dragStartX_) / (kTravel * grooveWidth());
    setValue(dragStartValue_ + static_cast<int>(std::lround(moved * (maximum() - minimum()))));
}

void Slider::mouseReleaseEvent(QMouseEvent* event)
{
    if (dragging_) {
        dragging_ = false;
        setSliderDown(false);
        // A drag that ends over the value field must not open the pad.
        return;
    }
    const int x = event->pos().x();
    if (x >= kValueX && x <= kValueX + kValueWidth) {
        field_->setFocus(Qt::MouseFocusReason);
        field_->openPad();
    }
}

void Slider::sliderChange(SliderChange change)
{
    // Also when the owner sets the value with signals blocked: the field shows it.
    if (change == SliderValueChange && field_->text() != QString::number(value())) {
        // Without the blocker, textChanged would call setValue() again from inside this change.
        const QSignalBlocker blocker(field_);
        field_->setText(QString::number(value()));
    }
    QAbstractSlider::sliderChange(change);
}
