/*
 * Declares free functions that each draw one picture through the painter they are handed, with the
 * picture's extent passed as a floating-point size. All share one signature, so a caller can keep
 * them in a table and call them alike. They return nothing, so no result tells the caller whether
 * the drawing worked, and the painter stays the caller's.
 */
#pragma once

#include <QPainter>
#include <QSizeF>

// Screen furniture: backgrounds, bars, buttons, lamps, slider parts, the
// floating zoom and move buttons, and the logos.
namespace artwork::panels {

void background(QPainter& p, const QSizeF& size);
void title(QPainter& p, const QSizeF& size);
void line(QPainter& p, const QSizeF& size);
void edit(QPainter& p, const QSizeF& size);
void sliderGroove(QPainter& p, const QSizeF& size);
void sliderFilled(QPainter& p, const QSizeF& size);
void sliderHandle(QPainter& p, const QSizeF& size);
void buttonUp(QPainter& p, const QSizeF& size);
void buttonDown(QPainter& p, const QSizeF& size);
void outputOn(QPainter& p, const QSizeF& size);
void outputOff(QPainter& p, const QSizeF& size);
void origin(QPainter& p, const QSizeF& size);
void moveUp(QPainter& p, const QSizeF& size);
void moveDown(QPainter& p, const QSizeF& size);
void moveLeft(QPainter& p, const QSizeF& size);
void moveRight(QPainter& p, const QSizeF& size);
void enlarge(QPainter& p, const QSizeF& size);
void reduce(QPainter& p, const QSizeF& size);
void logoBanner(QPainter& p, const QSizeF& size);
void logoMark(QPainter& p, const QSizeF& size);

} // namespace artwork::panels
