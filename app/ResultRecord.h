#pragma once

#include <QDateTime>
#include <QString>
#include <QVector>

// What one camera's detection leaves for the result store: the source of one
// res_report row. The cycle controller fills camera and cycle start, the
// detection engine the rest.
struct ResultRecord {
    int camera = 0;
    int detect = 0;
    QDateTime cycleStart;
    QDateTime detectStart;
    int result = 1; // 1 pass, 0 NG
    // One entry per judged region, in region order (ignore, position and angle
    // correction regions have none): the detail list starts with the function code.
    QVector<QVector<int>> regionDetails;
    QVector<int> regionResults; // 1 pass, 0 NG
    QString description; // why the judging does not count (written then); else empty
};

// The result store as the controller and the detection engine see it: one held
// record, overwritten for every detection, and the row writer.
// GUI thread only.
class ResultRecordSink {
public:
    virtual ~ResultRecordSink() = default;
    virtual const ResultRecord& record() const = 0;
    virtual void setRecord(const ResultRecord& record) = 0;
    // Writes the held record as one row (queued while the store is loading).
    virtual void recordRow() = 0;
    // Rows recorded while held are written together when the hold ends.
    virtual void holdRows(bool hold) { (void)hold; }
};
