/*
 * Declares the icon painters, which share one signature so that they can be kept in a table of
 * function pointers and called alike. The size argument gives the extent only: drawing starts at
 * the painter's origin, so the caller translates first to place an icon. Scale, pen and brush may
 * have changed on return, so several calls on one painter need save and restore around them.
 */
#pragma once

#include <QPainter>
#include <QSizeF>

// The compiled-in icons: white flat glyphs on a transparent ground, for buttons
// whose own colour (#4F5963, #2687F2, red) shows through.
namespace artwork::icons {

void addTemplate(QPainter& p, const QSizeF& size);
// The four plain and hovered arrows are dark or blue instead of white and need a ground that
// contrasts with those colours.
void arrowLeft(QPainter& p, const QSizeF& size);
void arrowLeftHovered(QPainter& p, const QSizeF& size);
void arrowRight(QPainter& p, const QSizeF& size);
void arrowRightHovered(QPainter& p, const QSizeF& size);
void arrowLeftBold(QPainter& p, const QSizeF& size);
void backup(QPainter& p, const QSizeF& size);
void calibrate(QPainter& p, const QSizeF& size);
void cameraSwitch(QPainter& p, const QSizeF& size);
void cavityManual(QPainter& p, const QSizeF& size);
// checked and unchecked paint an opaque box of their own, so the button colour shows only around
// it.
void checked(QPainter& p, const QSizeF& size);
void unchecked(QPainter& p, const QSizeF& size);
void circle(QPainter& p, const QSizeF& size);
void close(QPainter& p, const QSizeF& size);
void copyArea(QPainter& p, const QSizeF& size);
void deleteData(QPainter& p, const QSizeF& size);
void deleteAll(QPainter& p, const QSizeF& size);
void deleteSelect(QPainter& p, const QSizeF& size);
void deleteTemplate(QPainter& p, const QSizeF& size);
void display(QPainter& p, const QSizeF& size);
void doNotDetect(QPainter& p, const QSizeF& size);
void drawGesture(QPainter& p, const QSizeF& size);
void editArea(QPainter& p, const QSizeF& size);
void exportData(QPainter& p, const QSizeF& size);
void exposure(QPainter& p, const QSizeF& size);
void lastPage(QPainter& p, const QSizeF& size);
void nextPage(QPainter& p, const QSizeF& size);
void modifyTime(QPainter& p, const QSizeF& size);
void polygon(QPainter& p, const QSizeF& size);
void productManual(QPainter& p, const QSizeF& size);
void realTimeToTemplate(QPainter& p, const QSizeF& size);
void rectangle(QPainter& p, const QSizeF& size);
void factoryReset(QPainter& p, const QSizeF& size);
void restore(QPainter& p, const QSizeF& size);
void resume(QPainter& p, const QSizeF& size);
void retest(QPainter& p, const QSizeF& size);
void retrain(QPainter& p, const QSizeF& size);
void setRegion(QPainter& p, const QSizeF& size);
void setSystem(QPainter& p, const QSizeF& size);
void shutoff(QPainter& p, const QSizeF& size);
void start(QPainter& p, const QSizeF& size);
void stop(QPainter& p, const QSizeF& size);
void statistics(QPainter& p, const QSizeF& size);
void temperatureChart(QPainter& p, const QSizeF& size);
void update(QPainter& p, const QSizeF& size);
void version(QPainter& p, const QSizeF& size);
void viewTemplate(QPainter& p, const QSizeF& size);
// Designed in a 60 x 54 box, so a size in that ratio keeps the sign undistorted.
void warn(QPainter& p, const QSizeF& size);

} // namespace artwork::icons
