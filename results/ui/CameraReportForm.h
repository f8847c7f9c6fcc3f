#pragma once

#include "results/CameraReportForm_Model.h"

#include <QWidget>

class QTableView;

// The small per-region table of a camera tile: the regions of the camera's
// current detection with their limits, values and verdicts. The tile creates it
// as a child named "CameraReportForm"; the main window fills it after every
// detection pass. GUI thread only.
class CameraReportForm : public QWidget {
    Q_OBJECT
public:
    explicit CameraReportForm(QWidget* parent = nullptr);

    void setRows(const QList<ReportRow>& rows);

    CameraReportForm_Model* model() const { return model_; }
    QTableView* tableView() const { return tableView_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    CameraReportForm_Model* model_;
    QTableView* tableView_;
};
