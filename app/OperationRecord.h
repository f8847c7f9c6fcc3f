#pragma once

#include <QString>

// Where operator actions and machine events are written, one row each.
// Called from the GUI thread only.
class OperationRecord {
public:
    virtual ~OperationRecord() = default;
    virtual void insertRecord(const QString& text) = 0;
};
