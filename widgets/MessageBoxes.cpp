/*
 * Draws and lays out the modal boxes and their two kinds of button. PanelBox paints header, body,
 * title and message, and asks the virtual messageBox() for the message area at each paint, so a
 * subclass places its text by overriding that method. Warnbox adds an icon and a close button,
 * tipbox one or two buttons; their clicks end in QDialog's accept() or reject(), which set the
 * result of exec().
 */
#include "widgets/MessageBoxes.h"

#include "widgets/TouchStyle.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

okbtn::okbtn(QWidget* parent)
    : QPushButton(tr("确定"), parent)
{
    // The boxes place their buttons by this width of 135, so it must change together with their
    // arithmetic.
    setFixedSize(135, 60);
    setStyleSheet(
        QStringLiteral("QPushButton{width: 135px;height: 60px;background-color: #2687F2;color: #FFFFFF;"
                       "font: 24px;border-radius: 4px;opacity: 1;}"
                       "QPushButton:pressed{background-color: #FFC107;color: #262E34;}"));
    setFont(touchstyle::pixelFont(24));
}

cancelbtn::cancelbtn(QWidget* parent)
    : QPushButton(tr("取消"), parent)
{
    setFixedSize(135, 60);
    setStyleSheet(
        QStringLiteral("QPushButton{width: 135px;height: 60px;background-color: #CCCCCC;color: #F24C3F;"
                       "font: 24px;border-radius: 4px;opacity: 1;border: 1px solid #999999}"
                       "QPushButton:pressed{background-color: #FFC107;color: #262E34;}"));
    setFont(touchstyle::pixelFont(24));
}

// --- PanelBox -----------------------------------------------------------------

PanelBox::PanelBox(const QString& title, int width, int height, QWidget* parent)
    : QDialog(parent)
    , title_(title)
{
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setFixedSize(width, height);
    setFont(touchstyle::font(15));
}

void PanelBox::setText(const QString& text)
{
    text_ = text;
    update();
}

void PanelBox::showEvent(QShowEvent* event)
{
    // Without a parent the primary screen is used, and without a screen the position is left
    // alone. A 600 x 420 box on a 1920 x 1080 screen at the origin goes to 959 - 300 = 659 and 539
    // - 210 = 329.
    const QScreen* screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    if (screen)
        move(screen->geometry().center() - QPoint(width() / 2, height() / 2));
    QDialog::showEvent(event);
}

void PanelBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.fillRect(QRect(0, 0, width(), kHeaderHeight), touchstyle::kHeader);
    painter.fillRect(QRect(0, kHeaderHeight, width(), height() - kHeaderHeight), touchstyle::kBody);
    painter.setPen(Qt::white);
    const QFont titleFont = touchstyle::font(15);
    painter.setFont(titleFont);
    const int titleWidth = painter.fontMetrics().horizontalAdvance(title_);
    painter.drawText(QRect(15, 15, titleWidth, 32), Qt::AlignCenter, title_);
    const QRect message = messageBox();
    // A class that keeps the default empty rectangle shows nothing of what setText() was given.
    if (!message.isEmpty())
        touchstyle::drawFittedText(painter, message, Qt::AlignCenter, text_, touchstyle::font(20));
}

// --- Warnbox ------------------------------------------------------------------

Warnbox::Warnbox(QWidget* parent)
    : PanelBox(tr("警告提示"), 600, 420, parent)
    , close_(new QPushButton(this))
{
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    close_->setObjectName(QStringLiteral("closeBtn"));
    close_->setGeometry(540, 0, 60, 60);
    close_->setStyleSheet(
        QStringLiteral("QPushButton{background-color: red;border-image: url(:/Close.png);}"));
    connect(close_, &QPushButton::clicked, this, &Warnbox::acceptDialog);
}

void Warnbox::acceptDialog()
{
    accept();
}

QRect Warnbox::messageBox() const
{
    // Starts below the icon, so a long message never runs into it.
    const int iconBottom = height() / 2 - 67 + 54;
    // At the fixed height of 420 the icon ends at 210 - 67 + 54 = 197, so the text starts at 203
    // and is 137 high. The 67 and 54 must match the icon rectangle in paintEvent().
    const int top = qMax(190, iconBottom + 6);
    return QRect(100, top, 400, 340 - top);
}

void Warnbox::paintEvent(QPaintEvent* event)
{
    PanelBox::paintEvent(event);
    QPainter painter(this);
    painter.drawPixmap(
        QRect(width() / 2 - 30, height() / 2 - 67, 60, 54), QPixmap(QStringLiteral(":/Warn.png")));
}

// --- tipbox -------------------------------------------------------------------

tipbox::tipbox(int kind, QWidget* parent, int width, int height)
    : PanelBox(tr("提示"), width, height, parent)
    , kind_(kind)
    , ok_(new okbtn(this))
{
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    const int y = (height + 240) / 2;
    // Any kind other than 2 gets OK alone, and cancel_ stays null. At the default 600 x 420 the
    // buttons stand at y = 330, Cancel at x = 150 and OK at 315, or a lone OK at 233.
    if (kind_ == 2) {
        cancel_ = new cancelbtn(this);
        cancel_->move((width - 30) / 2 - 135, y);
        ok_->move((width + 30) / 2, y);
        connect(cancel_, &QPushButton::clicked, this, &tipbox::rejectDialog);
    } else {
        ok_->move(width / 2 - 67, y);
    }
    connect(ok_, &QPushButton::clicked, this, &tipbox::acceptDialog);
}

void tipbox::acceptDialog()
{
    accept();
}

void tipbox::rejectDialog()
{
    reject();
}

QRect tipbox::messageBox() const
{
    // 400 x 300 centred in the box, but never under the header or the buttons.
    QRect box(0, 0, 400, 300);
    box.moveCenter(rect().center());
    // At 600 x 420 the box spans y 60 to 359; the header moves its top to 70 and the buttons at
    // 330 cut its bottom to 320. QRect::bottom() is inclusive, hence the 1 added below: the height
    // is 251.
    const int top = qMax(box.top(), kHeaderHeight + 10);
    const int bottom = qMin(box.bottom(), ok_->y() - 10);
    return QRect(box.left(), top, box.width(), bottom - top + 1);
}
