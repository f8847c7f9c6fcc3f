/*
 * Works out the area a dialog may use in global coordinates, limits a wanted size to it and
 * centres a dialog in it.
 */
#include "widgets/PanelArea.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

QRect panelArea(const QWidget* parent)
{
    if (parent) {
        const QWidget* window = parent->window();
        return QRect(window->mapToGlobal(QPoint(0, 0)), window->size());
    }
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

QSize fitToPanel(QSize wanted, const QWidget* parent)
{
    const QRect area = panelArea(parent);
    return area.isEmpty() ? wanted : wanted.boundedTo(area.size());
}

void centreOnPanel(QWidget* dialog)
{
    QRect area = panelArea(dialog->parentWidget());
    if (area.isEmpty())
        area = QRect(QPoint(0, 0), dialog->size());
    QRect placed(QPoint(0, 0), dialog->size());
    placed.moveCenter(area.center());
    // A dialog larger than the area overflows to the right and bottom only: 1400 wide on a panel
    // 1280 wide, its left would be -60 and becomes 0.
    placed.moveLeft(qMax(area.left(), placed.left()));
    placed.moveTop(qMax(area.top(), placed.top()));
    dialog->move(placed.topLeft());
}
