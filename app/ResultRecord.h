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
    // What the monitor added to this detection, set by the cycle controller
    // when the verdict's word is on the wire: milliseconds from the delay's
    // end, and how the word went out (0 not measured, 1 written, 2 the board
    // had it already, 3 held: closing forbidden driven instead). Written as the
    // last entry of the region details, [100, latency_ms, how].
    int latency_ms = -1;
    int wordOut = 0;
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
