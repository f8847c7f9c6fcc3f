#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QString>

// One region of a camera's current detection as its report form shows it.
struct ReportRow {
    int number = 0; // region number from 1
    QString tool; // name of the region's function
    double lower = 0;
    double upper = 0;
    double value = 0; // NaN: the region was not judged (shown as "--")
    bool passed = true;
};

// The name of a region function code on the report form.
QString reportToolName(int function);
// The row of region `position` (from 0) with its stored parameters, its last
// measured value and verdict: the limits a function has (similarity: P2 as the
// lower one; spot: P2 and P3; temperature: the low halves of P2 and P3 as signed
// 16-bit values; the others: P3 as the upper one).
ReportRow reportRowFor(int position, int function, int p2, int p3, int value, bool passed);

// The table model of a camera tile's report form: number, tool, lower, upper,
// value, result. GUI thread only.
class CameraReportForm_Model : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kColumns = 6;

    explicit CameraReportForm_Model(QObject* parent = nullptr);

    // Replaces every row inside one model reset.
    void setRows(const QList<ReportRow>& rows);
    const QList<ReportRow>& rows() const { return rows_; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    QList<ReportRow> rows_;
};
