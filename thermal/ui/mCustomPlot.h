#pragma once

#include "thermal/TemperatureCurves.h"

#include <qcustomplot.h>

#include <QDateTime>
#include <QMap>
#include <QVector>

class Clock;
class QPushButton;
class QTimer;
class TemperatureStore;

// The temperature curves on QCustomPlot: one graph per key of the store's day
// or search curves, live refresh every second from the store's fresh readings,
// the display filter, a tracer that follows the press of a finger on the
// chosen curve, and the live/pause, restore, drag/zoom and label buttons.
//
// GUI thread only.
class mCustomPlot : public QCustomPlot {
    Q_OBJECT
public:
    static constexpr int kRefresh_ms = 1000;
    static constexpr int kLiveBefore_s = 890;
    static constexpr int kLiveAfter_s = 10;

    mCustomPlot(TemperatureStore& store, Clock& clock, QWidget* parent = nullptr);

    // Live: the last 15 minutes, today's curves, refreshed every second.
    void showLive();
    // A search has started: no curves, the search's range and filter, no refresh.
    void showSearchStarted(const TemperatureFilter& filter);
    // Draws the curves of the store's mode (day curves live, search curves in a
    // search; nothing while paused), the value axis fitted to them in the time window.
    void drawCurves();
    // The display filter: graphs of other cameras, detections or regions hide.
    void setDisplayFilter(const TemperatureFilter& filter);
    void setTimeWindow(const QDateTime& from, const QDateTime& to);
    void applyTimeWindow();
    void stopRefresh();

    // The state the chart shows, for its owner and for tests.
    const QMap<QString, int>& keyMap() const { return keyMap_; }
    bool hasCurves() const { return hasCurves_; }
    const QVector<int>& shownGraphs() const { return shown_; }
    int tracerGraph() const { return tracerGraph_; }
    bool labelOn() const { return labelOn_; }
    bool refreshing() const;
    QCPItemTracer* tracer() const { return tracer_; }
    QCPItemText* tracerText() const { return tracerText_; }
    QPushButton* liveButton() const { return live_; }
    QPushButton* restoreButton() const { return restore_; }
    QPushButton* dragZoomButton() const { return dragZoom_; }
    QPushButton* labelButton() const { return label_; }

signals:
    // The live/pause button brought a search or a pause back to live.
    void liveResumed();

public slots:
    void mouseMove1(QMouseEvent* event);
    void realTimeDataSlot();
    void selectedShow();
    void liveClicked();
    void restoreClicked();
    void dragZoomClicked();
    void labelClicked();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void setupLook();
    void clearCurves();
    QCPGraph* addCurve(const QString& key);
    void applyFilterTo(QCPGraph* graph, const QString& key);
    void setLegendVisibility();
    void rescaleValues();
    void setLiveLook(bool live);
    void placeButtons();

    TemperatureStore& store_;
    Clock& clock_;
    QTimer* refresh_;
    QPushButton* live_;
    QPushButton* restore_;
    QPushButton* dragZoom_;
    QPushButton* label_;
    QCPItemTracer* tracer_;
    QCPItemText* tracerText_;
    QMap<QString, int> keyMap_; // key -> graph number
    QVector<int> shown_; // graphs the filter shows
    TemperatureFilter display_;
    QDateTime windowFrom_;
    QDateTime windowTo_;
    bool hasCurves_ = false;
    bool labelOn_ = false;
    int tracerGraph_ = 0;
};
