#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

#include <array>

class SystemParams;

// The names an input or output of the board can be given, in a display language
// (0 Simplified Chinese, 1 English, 2 Traditional Chinese, 3 Japanese, which
// shows the English names; anything else shows Simplified Chinese).
QStringList ioInputNames(int language);
QStringList ioOutputNames(int language);

// Which name each of the ten inputs and ten outputs carries: parameters 270..279
// (inputs) and 280..289 (outputs), each an index into the lists above.
// GUI thread only.
class IoNameChoices {
public:
    static constexpr int kInputs = 10;
    static constexpr int kOutputs = 10;
    static constexpr int kFirstInputParam = 270;
    static constexpr int kFirstOutputParam = 280;

    IoNameChoices();

    // A choice outside its list becomes 0, with a log line.
    void load(const SystemParams& params);
    void store(SystemParams& params) const;

    int input(int input) const;
    int output(int output) const;
    // Out-of-range indices and choices are ignored.
    void setInput(int input, int choice);
    void setOutput(int output, int choice);

    QString inputName(int input, int language) const;
    QString outputName(int output, int language) const;

private:
    std::array<int, kInputs> inputs_{};
    std::array<int, kOutputs> outputs_{};
};

// What the multi-detection IO settings edit: how many detections run (2..8),
// which detection (row) controls each of the ten outputs (columns), the input
// that triggers each detection and what a detection's alarm cuts.
//
// Outputs are handed out to detections in order: a tick of row r in column k
// closes columns k..n-1 (n = detection count) to every earlier row and columns
// 0..k to every later row. Whether a box is open is worked out from the ticks
// that stand, so clearing a tick re-opens a column only when no other tick
// still closes it. Ticks only ever land in open boxes; a tick that closes
// boxes holding ticks takes those ticks away. Each column thus has at most one
// owner, and for two ticks in rows r1 < r2 the columns satisfy k1 < k2.
//
// Triggers never decrease from one detection to the next: a row chooses from
// the previous row's trigger onward, and raising a row's trigger raises the
// following rows that would fall below it.
//
// GUI thread only.
class IoAssignment {
public:
    static constexpr int kRows = 10; // one per possible detection; rows from the count on are unused
    static constexpr int kColumns = 10; // outputs 1..10
    static constexpr int kInputs = 10; // inputs a detection can be triggered by
    static constexpr int kMinDetections = 2;
    static constexpr int kMaxDetections = 8;
    static constexpr int kNoOwner = -1;

    static constexpr int kCountParam = 228;
    static constexpr int kFirstOwnerParam = 229;
    static constexpr int kFirstTriggerParam = 239;
    static constexpr int kFirstCutModeParam = 249;

    enum CutMode { CutAll = 0, CutSelf = 1, NotCut = 2 };

    // Returned by acceptCheck() when the assignment may be stored.
    static constexpr int kAcceptable = -1;

    IoAssignment();

    // Parameters 228..258 and the name choices. Values that cannot stand are
    // corrected with a log line: a count outside 2..8 becomes 2, an owner that
    // is no running detection or whose box another owner closes is dropped,
    // a trigger is kept within the inputs and not below the previous row's,
    // a cut mode outside 0..2 becomes "Cut All".
    void load(const SystemParams& params);
    // Writes 228..258; nothing else. A value the operator left as it was
    // loaded goes back as it was on file, even where load() had to correct it
    // (outputs 9 and 10 are not on file and come back as detection 1's), so
    // opening and confirming the dialog changes no parameter.
    void store(SystemParams& params) const;

    int detectCount() const { return count_; }
    // Clamped to 2..8. Rows that stop running lose their ticks, so no output is
    // left with a detection that does not run.
    void setDetectCount(int count);

    bool isTicked(int row, int column) const;
    // Whether row may tick column now; false outside the running rows.
    bool isOpen(int row, int column) const;
    // The row that ticks column, or kNoOwner.
    int owner(int column) const;
    // Ticks (only an open box) or clears a box. False when refused or out of range.
    bool setTicked(int row, int column, bool ticked);
    // Every box clear and open.
    void clearTicks();

    int trigger(int row) const;
    // The first input row may choose: the previous row's trigger (0 for row 0).
    int firstTrigger(int row) const;
    // Inputs row may choose, in order: firstTrigger(row) .. kInputs-1.
    QVector<int> triggerChoices(int row) const;
    // Clamped to firstTrigger(row)..kInputs-1; later rows below it are raised to it.
    void setTrigger(int row, int input);

    int cutMode(int row) const;
    // A mode outside 0..2 is ignored.
    void setCutMode(int row, int mode);

    // kAcceptable, or the text-table row that says why not: the last running
    // detection's own output (column n-1) must have an owner.
    int acceptCheck() const;
    // Stores into params when acceptCheck() passes; returns acceptCheck().
    int accept(SystemParams& params) const;

    IoNameChoices& names() { return names_; }
    const IoNameChoices& names() const { return names_; }

private:
    static constexpr int kFirstParam = kCountParam;
    static constexpr int kParams = kFirstCutModeParam + kRows - kCountParam; // 228..258
    using Values = std::array<int, kParams>;
    // Parameters 228..258 as this assignment stands.
    Values values() const;

    bool inRange(int row, int column) const;
    // Whether a tick at (tickRow, tickColumn) closes (row, column).
    bool closes(int tickRow, int tickColumn, int row, int column) const;

    int count_ = kMinDetections;
    std::array<int, kColumns> owners_{};
    std::array<int, kRows> triggers_{};
    std::array<int, kRows> cutModes_{};
    IoNameChoices names_;
    bool loaded_ = false;
    Values onFile_{}; // 228..258 as load() found them
    Values asLoaded_{}; // 228..258 as load() left the assignment
};
