#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <vector>

// Every user-visible text of the monitor, in four languages: 2048 rows by 4
// language columns, addressed by row number (named in app/TextEntries.h).
//
// The process-wide table is filled once on the GUI thread before any window
// exists, and its language is set once when the system parameters load, before
// the IO, image and worker threads start. It is read-only afterwards, so any
// thread may read it without a lock. A language change takes effect only after
// the restart that follows it; the running table never changes.
class TextTable {
public:
    static constexpr int kRows = 2048;
    static constexpr int kLanguages = 4;

    enum Language { SimplifiedChinese = 0, English = 1, TraditionalChinese = 2, Japanese = 3 };

    TextTable();

    // Replaces the whole table with the rows of a JSON array of objects
    // {"row": N, "zh": ..., "en": ..., "zht": ..., "ja": ...}; a language key that
    // is missing leaves that cell empty. On any fault (damaged JSON, a row outside
    // 0..kRows-1 or given twice, a cell that is not a string) the table keeps its
    // old contents, and error (when given) says what and where.
    bool loadFromJson(const QByteArray& json, QString* error);
    // Loads the texts compiled into the program.
    bool loadBuiltIn(QString* error = nullptr);

    // An empty string for a row or language out of range.
    const QString& cell(int row, int language) const;
    // The cell of the current language.
    QString text(int row) const;

    int currentLanguage() const { return currentLanguage_.load(std::memory_order_relaxed); }
    // A stored value outside 0..3 means Simplified Chinese.
    void setCurrentLanguage(int language);

private:
    std::vector<QString> cells_; // kRows * kLanguages, row-major
    std::atomic<int> currentLanguage_{SimplifiedChinese};
};

// The table of this process.
TextTable& textTable();
// Row `row` of the process-wide table in the current language; what every screen shows.
QString textEntry(int row);
