#include "io/ui/IoDialogLook.h"

#include "widgets/DialogFrame.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace {

const QScreen* screenOf(const QWidget* widget)
{
    if (widget && widget->screen())
        return widget->screen();
    return QGuiApplication::primaryScreen();
}

} // namespace

QString ioDialogStyleSheet()
{
    return CComp_DialogFrame::commonStyleSheet()
        + QStringLiteral(
            "QComboBox{color: white;background-color: #616161;border: 1px solid #959595;font-size: 20px;"
            "padding-left: 4px;}"
            "QComboBox QAbstractItemView{color: white;background-color: #616161;"
            "selection-background-color: #2687F2;font-size: 20px;}"
            "QCheckBox{font-size: 20px;spacing: 6px;}"
            "QCheckBox[open=\"true\"]{color: yellow;}"
            "QCheckBox[open=\"false\"]{color: grey;}"
            "QCheckBox::indicator{width: 30px;height: 30px;}"
            "QCheckBox::indicator:unchecked{image: url(:/Unchecked.png);}"
            "QCheckBox::indicator:checked{image: url(:/Checked.png);}"
            "QScrollArea{background-color: transparent;}"
            // Wide enough for a finger to drag.
            "QScrollBar:vertical{width: 24px;background-color: #333333;}"
            "QScrollBar:horizontal{height: 24px;background-color: #333333;}"
            "QScrollBar::handle{background-color: #959595;min-width: 40px;min-height: 40px;}");
}

QSize ioDialogSize(QSize wanted, const QWidget* parent)
{
    const QScreen* screen = screenOf(parent);
    if (!screen)
        return wanted;
    return wanted.boundedTo(screen->availableGeometry().size());
}

void centreOnParent(QWidget* dialog)
{
    const QWidget* parent = dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr;
    const QScreen* screen = screenOf(parent ? parent : dialog);
    const QRect area = screen ? screen->availableGeometry() : QRect(QPoint(0, 0), dialog->size());
    const QPoint centre = parent && parent->isVisible() ? parent->frameGeometry().center() : area.center();
    QRect placed(QPoint(0, 0), dialog->size());
    placed.moveCenter(centre);
    // A parent near the screen's edge must not push the dialog off it.
    placed.moveLeft(qBound(area.left(), placed.left(), qMax(area.left(), area.right() - placed.width() + 1)));
    placed.moveTop(qBound(area.top(), placed.top(), qMax(area.top(), area.bottom() - placed.height() + 1)));
    dialog->move(placed.topLeft());
}
