#pragma once

#include "results/TemperatureChartData.h"

#include <QDialog>

#include <functional>

class CameraStatisticsWidget;
class Clock;
class ComboBox;
class ExportLauncher;
class ExportProgressBox;
class FromTimeToTime;
class OperationRecord;
class OperatorPrompt;
class ProductionStatistics;
class QPushButton;
class QTimer;
class dataThread;
class tipbox;

// What the statistics dialog works with; everything outlives the dialog.
struct StatisticsWidgetContext {
    const ResultMap* live = nullptr; // today's verdicts (the result store's map)
    dataThread* worker = nullptr;
    ExportLauncher* exporter = nullptr;
    Clock* clock = nullptr;
    OperatorPrompt* prompt = nullptr;
    OperationRecord* record = nullptr; // where an export is written down
    int cameraCount = 1;
    int detectCount = 2;
    std::function<QString(QWidget*)> chooseDirectory; // empty: the panel's folder picker on ./export
};

// The production statistics dialog: filters, the range search, the export and
// the statistics page. One instance for the run, reset at every opening.
// GUI thread only; the search runs on the search worker and the live figures
// are counted on a worker too (ProductionStatistics): the page follows when
// they arrive, and a count that takes long shows the loading box meanwhile.
class StatisticsWidget : public QDialog {
    Q_OBJECT
public:
    static QString emptyRangeText(); // "时间检索不能为空"
    static QString loadingText(); // "数据加载中"

    explicit StatisticsWidget(const StatisticsWidgetContext& context, QWidget* parent = nullptr);
    ~StatisticsWidget() override;

    // Opening: everything, today, live.
    void resetForOpening();

    ProductionStatistics& statistics() const { return *statistics_; }
    CameraStatisticsWidget* page() const { return page_; }
    ComboBox* cameraCombo() const { return combos_[0]; }
    ComboBox* detectCombo() const { return combos_[1]; }
    ComboBox* regionCombo() const { return combos_[2]; }
    FromTimeToTime* rangePicker() const { return picker_; }
    QPushButton* searchButton() const { return search_; }
    QPushButton* exportButton() const { return export_; }
    QPushButton* closeButton() const { return close_; }
    tipbox* loadingBox() const { return loading_; }
    ExportProgressBox* exportProgress() const { return exportProgress_; }

public slots:
    void changeLeftInfo();
    void comboxChange(int index);
    void finishSearch();
    // The live figures of the latest combo choice (or of the opening) arrived.
    void finishLive();
    void searchPressed();
    void exportPressed();
    void closeDialog();

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    QWidget* buildFilterBar(bool narrow);

    StatisticsWidgetContext context_;
    ProductionStatistics* statistics_;
    CameraStatisticsWidget* page_ = nullptr;
    ComboBox* combos_[3] = {};
    FromTimeToTime* picker_ = nullptr;
    QPushButton* search_ = nullptr;
    QPushButton* export_ = nullptr;
    QPushButton* close_ = nullptr;
    tipbox* loading_ = nullptr;
    QTimer* liveBusy_ = nullptr; // the loading box shows when a live count outlasts it
    ExportProgressBox* exportProgress_ = nullptr;
};
