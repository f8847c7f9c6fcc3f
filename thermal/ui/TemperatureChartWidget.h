#pragma once

#include <QDialog>

#include <functional>

struct AppState;
class CheckBox;
class Clock;
class ComboBox;
class Edit;
class ExportLauncher;
class ExportProgressBox;
class FromTimeToTime;
class OperationRecord;
class OperatorPrompt;
class QPushButton;
class TemperatureStore;
class dataThread;
class mCustomPlot;
class tipbox;

// What the chart works with; everything outlives the dialog.
struct TemperatureChartContext {
    AppState* state = nullptr; // the live parameters (regular recording), camera and detection counts
    TemperatureStore* store = nullptr;
    dataThread* worker = nullptr;
    ExportLauncher* exporter = nullptr;
    Clock* clock = nullptr;
    OperatorPrompt* prompt = nullptr;
    OperationRecord* record = nullptr;
    std::function<bool()> saveParameters;
    std::function<void(int minutes)> setRegularInterval;
    std::function<QString(QWidget*)> chooseDirectory; // empty: the panel's folder picker on ./export
};

// The temperature chart dialog: the filters, the range search, the regular
// recording interval, the export and the curves. One instance for the run,
// hidden when closed and reset at every opening.
// GUI thread only; the search runs on the search worker.
class TemperatureChartWidget : public QDialog {
    Q_OBJECT
public:
    static constexpr int kRegularRecording = 307; // parameter: minutes between marked rows

    explicit TemperatureChartWidget(const TemperatureChartContext& context, QWidget* parent = nullptr);
    ~TemperatureChartWidget() override;

    // Opening from the main window: live, the last 15 minutes, today's curves.
    void openLive();

    mCustomPlot* plot() const { return plot_; }
    ComboBox* cameraCombo() const { return combos_[0]; }
    ComboBox* detectCombo() const { return combos_[1]; }
    ComboBox* regionCombo() const { return combos_[2]; }
    FromTimeToTime* rangePicker() const { return picker_; }
    QPushButton* searchButton() const { return search_; }
    QPushButton* exportButton() const { return export_; }
    QPushButton* closeButton() const { return close_; }
    CheckBox* regularCheck() const { return regular_; }
    Edit* intervalField() const { return interval_; }
    tipbox* loadingBox() const { return loading_; }
    ExportProgressBox* exportProgress() const { return exportProgress_; }

public slots:
    void comboxChange(int index);
    void finishSearch();
    void finishExport(bool ok);
    void searchPressed();
    void exportPressed();
    void intervalEdited();
    void closeChart();

protected:
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QWidget* buildFilterRow(bool narrow);
    QWidget* buildRecordingRow();

    TemperatureChartContext context_;
    mCustomPlot* plot_ = nullptr;
    ComboBox* combos_[3] = {};
    FromTimeToTime* picker_ = nullptr;
    QPushButton* search_ = nullptr;
    QPushButton* export_ = nullptr;
    QPushButton* close_ = nullptr;
    CheckBox* regular_ = nullptr;
    Edit* interval_ = nullptr;
    tipbox* loading_ = nullptr;
    ExportProgressBox* exportProgress_ = nullptr;
};
