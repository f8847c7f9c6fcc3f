#pragma once

#include "app/OperationRecord.h"
#include "app/OperatorPrompt.h"
#include "app/TextTable.h"

#include <QString>
#include <QStringList>

#include <deque>
#include <functional>

// The operator and the record as the logic's tests script them.
namespace fakes {

// Stands in for the touch panel's boxes: confirm() answers from the queue the
// test fills (no answer left means "no"), and every text shown is kept in order.
class ScriptedPrompt : public OperatorPrompt {
public:
    std::deque<bool> answers;
    QStringList questions;
    QStringList notes;

    bool confirm(const QString& text) override
    {
        questions << text;
        if (answers.empty())
            return false;
        const bool yes = answers.front();
        answers.pop_front();
        return yes;
    }
    void notify(const QString& text) override { notes << text; }
    bool askPassword(QString&) override { return false; }
};

// Stands in for RECORD.db: keeps the rows in order.
class RecordingRecord : public OperationRecord {
public:
    QStringList rows;
    void insertRecord(const QString& text) override { rows << text; }
};

// The compiled-in text table in one language, as the screens read it.
class Texts {
public:
    explicit Texts(int language = TextTable::English)
    {
        table_.loadBuiltIn();
        table_.setCurrentLanguage(language);
    }
    std::function<QString(int)> lookup() const
    {
        return [this](int row) { return table_.text(row); };
    }
    QString operator()(int row) const { return table_.text(row); }

private:
    TextTable table_;
};

} // namespace fakes
