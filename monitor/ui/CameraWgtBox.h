#pragma once

#include "monitor/ScreenTexts.h"

#include <QLabel>
#include <QMainWindow>
#include <QWidget>

#include <functional>
#include <utility>
#include <vector>

class CameraReportForm;
class QPushButton;
class QSplitter;
class QStackedWidget;

// Title of a tile while monitoring: the camera, the run state, the counters
// and the last verdict.
class CameraWgt_DataWidget_Title_Normal : public QWidget {
    Q_OBJECT
public:
    CameraWgt_DataWidget_Title_Normal(int camera, QWidget* parent = nullptr);
    void setTexts(const QString& runStatus, const QString& counters);
    void setAlone(bool alone) { alone_ = alone; }
    QLabel* resultLabel() const { return result_; }

private:
    QLabel* runStatus_;
    QLabel* report_;
    QLabel* result_;
    bool alone_ = false;
};

// Title of a tile in the region settings and during an alarm: the picture
// information instead of the run state.
class CameraWgt_DataWidget_Title_SetROI : public QWidget {
    Q_OBJECT
public:
    CameraWgt_DataWidget_Title_SetROI(int camera, QWidget* parent = nullptr);
    void setPictureInfo(const QString& info);
    void setAlone(bool alone) { alone_ = alone; }
    QLabel* resultLabel() const { return result_; }

private:
    QLabel* info_;
    QLabel* result_;
    bool alone_ = false;
};

// One camera's tile: a title bar (60 px) over the camera view, and the camera's
// report form beside it, shown and hidden by the arrow button.
class CameraWgt_DataWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTitleHeight = 60;

    // view: the camera view, reparented into the tile.
    CameraWgt_DataWidget(int camera, QWidget* view, QWidget* parent = nullptr);

    int camera() const { return camera_; }
    QWidget* view() const { return view_; }
    CameraReportForm* reportForm() const { return reportForm_; }
    CameraWgt_DataWidget_Title_Normal* normalTitle() const { return normalTitle_; }
    CameraWgt_DataWidget_Title_SetROI* setRoiTitle() const { return setRoiTitle_; }

    // Display states 0 and 1: monitoring title and report form; 2 and 3: the
    // region-settings title, report form hidden.
    void applyDisplayState(int displayState);
    void setAlone(bool alone);
    // "OK"/"NG" on both titles; the style is only replaced when the verdict changes.
    void showVerdict(bool ok);
    // The badge of both titles: green only for OK, red for NG, grey with the
    // state's word otherwise (not judged, let through, stopped, lost).
    void showBadge(screentexts::TileBadge badge, const QString& text);
    // The camera health line under the title; an empty text hides it.
    void showHealthWarning(const QString& text);
    QLabel* healthLabel() const { return health_; }

signals:
    // A tap on the title: this camera alone, or all cameras when it already is.
    void sigChangeCameraLayout(int index);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The report form takes a third of the tile, but never less than its five columns need.
    void resizeEvent(QResizeEvent* event) override;

private:
    int camera_;
    bool alone_ = false;
    QWidget* view_;
    QStackedWidget* titles_;
    CameraWgt_DataWidget_Title_Normal* normalTitle_;
    CameraWgt_DataWidget_Title_SetROI* setRoiTitle_;
    QLabel* health_;
    CameraReportForm* reportForm_;
    QPushButton* hideButton_;
    bool reportWanted_ = true; // the operator's choice with the arrow button
    bool reportAllowed_ = true; // not in the region settings
};

// The camera grid: one tile per camera in rows of horizontal splitters stacked
// in a vertical splitter. Remembers which tile is shown alone (-1: all).
class CameraWgtBox : public QMainWindow {
    Q_OBJECT
public:
    explicit CameraWgtBox(QWidget* parent = nullptr);

    // Builds the rows for the tiles (display order); the grid owns them.
    void setTiles(const std::vector<CameraWgt_DataWidget*>& tiles);
    const std::vector<CameraWgt_DataWidget*>& tiles() const { return tiles_; }
    int shownAlone() const { return shownAlone_; }
    std::vector<int> rowSizes() const;
    // What a request may show (an index, or -1 for all), asked before every
    // change of the layout; unset: any request.
    void setLayoutRule(std::function<int(int requested)> rule) { layoutRule_ = std::move(rule); }

public slots:
    // -1 shows every tile, otherwise only tile `index`.
    void slotChangeCameraLayout(int index);

signals:
    // The layout changed: the camera count for all, else the index.
    void layoutChanged(int remembered);

private:
    QSplitter* rows_;
    std::vector<QSplitter*> rowSplitters_;
    std::vector<CameraWgt_DataWidget*> tiles_;
    std::function<int(int)> layoutRule_;
    int shownAlone_ = -1;
};
