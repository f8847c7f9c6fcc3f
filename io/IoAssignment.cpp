/*
 * Turns parameters 228..258 and 270..289 into an editable assignment of the board's outputs,
 * triggers, cut modes and signal names, and back again. load() corrects what cannot stand, and
 * after that each setter keeps the rules itself, so the getters and accept() need no repair step.
 * Tick conflicts are decided in one place, closes(), which load(), isOpen() and setTicked() share.
 * accept() checks the assignment and then writes 228..258, putting the value from file back
 * wherever nothing changed; the name choices go out through their own store().
 */
#include "io/IoAssignment.h"

#include "app/SystemParams.h"
#include "app/TextEntries.h"

#include <QDebug>

#include <algorithm>

namespace {

enum Language { SimplifiedChinese = 0, English = 1, TraditionalChinese = 2, Japanese = 3 };

QStringList pick(
    int language, const QStringList& simplified, const QStringList& english, const QStringList& traditional)
{
    switch (language) {
    case English:
    case Japanese: // the board's signal names have no Japanese form; the panel shows the English ones
        return english;
    case TraditionalChinese:
        return traditional;
    default:
        return simplified;
    }
}

} // namespace

// A stored input choice is an index into these lists, so the three must keep the same length (16)
// and order. Moving an entry would rename inputs whose choice is already in the parameters.
QStringList ioInputNames(int language)
{
    static const QStringList simplified{"开模到位", "安全门关", "安全门开", "顶针退", "顶针进", "开模阀",
        "机械手", "复位键", "滑块退", "机手上行", "中子A进", "中子A退", "中子B进", "中子B退", "中子C进",
        "中子C退"};
    static const QStringList english{"Mol op", "clo door", "op door", "Thim O", "Thim I", "Mol val", "Manip",
        "Res but", "Slid back", "Mac up", "Neu A I", "Neu A O", "Neu B I", "Neu B O", "Neu C I", "Neu C O"};
    static const QStringList traditional{"開模到位", "安全門關", "安全門開", "頂針退", "頂針進", "開模閥",
        "機械手", "復位鍵", "滑塊退", "機手上行", "中子A進", "中子A退", "中子B進", "中子B退", "中子C進",
        "中子C退"};
    return pick(language, simplified, english, traditional);
}

// The same index rule holds here with 14 entries: an output choice runs 0..13, an input choice
// 0..15.
QStringList ioOutputNames(int language)
{
    static const QStringList simplified{"允许合模", "允许顶针", "中子A进", "中子A退", "中子B进", "中子B退",
        "中子C进", "中子C退", "允许绞牙", "允许旋转", "允许左移", "允许右移", "允许移模", "机手动作"};
    static const QStringList english{"Al clam", "Al thim", "Neu A I", "Neu A O", "Neu B I", "Neu B O",
        "Neu C I", "Neu C O", "Al thread", "Rot", "L shift", "R shift", "Mov mol", "Mac mov"};
    static const QStringList traditional{"允許合模", "允許頂針", "中子A進", "中子A退", "中子B進", "中子B退",
        "中子C進", "中子C退", "允許絞牙", "允許旋轉", "允許左移", "允許右移", "允許移模", "機手動作"};
    return pick(language, simplified, english, traditional);
}

// --- IoNameChoices -------------------------------------------------------------

namespace {

// The list size decides what is valid: a stored 14 stands for an input (16 names) but becomes 0
// for an output (14 names).
int loadedChoice(const SystemParams& params, int param, int listSize)
{
    const int choice = params[param];
    if (choice >= 0 && choice < listSize)
        return choice;
    qWarning() << "IO name choice" << choice << "of parameter" << param
               << "is not a name - the first name is used";
    return 0;
}

} // namespace

IoNameChoices::IoNameChoices() = default;

void IoNameChoices::load(const SystemParams& params)
{
    // The Simplified Chinese lists supply the limits for every language, which works because the
    // translations are equally long.
    const int inputNames = static_cast<int>(ioInputNames(SimplifiedChinese).size());
    const int outputNames = static_cast<int>(ioOutputNames(SimplifiedChinese).size());
    for (int i = 0; i < kInputs; ++i)
        inputs_[i] = loadedChoice(params, kFirstInputParam + i, inputNames);
    for (int i = 0; i < kOutputs; ++i)
        outputs_[i] = loadedChoice(params, kFirstOutputParam + i, outputNames);
}

void IoNameChoices::store(SystemParams& params) const
{
    for (int i = 0; i < kInputs; ++i)
        params[kFirstInputParam + i] = inputs_[i];
    for (int i = 0; i < kOutputs; ++i)
        params[kFirstOutputParam + i] = outputs_[i];
}

int IoNameChoices::input(int input) const
{
    return input >= 0 && input < kInputs ? inputs_[input] : 0;
}

int IoNameChoices::output(int output) const
{
    return output >= 0 && output < kOutputs ? outputs_[output] : 0;
}

void IoNameChoices::setInput(int input, int choice)
{
    if (input >= 0 && input < kInputs && choice >= 0 && choice < ioInputNames(SimplifiedChinese).size())
        inputs_[input] = choice;
}

void IoNameChoices::setOutput(int output, int choice)
{
    if (output >= 0 && output < kOutputs && choice >= 0 && choice < ioOutputNames(SimplifiedChinese).size())
        outputs_[output] = choice;
}

QString IoNameChoices::inputName(int input, int language) const
{
    // The parameter hides the method of the same name, hence this->. An input number out of range
    // falls back to choice 0, so inputName(12, English) gives "Mol op" rather than an empty
    // string.
    return ioInputNames(language).value(this->input(input));
}

QString IoNameChoices::outputName(int output, int language) const
{
    return ioOutputNames(language).value(this->output(output));
}

// --- IoAssignment --------------------------------------------------------------

IoAssignment::IoAssignment()
{
    owners_.fill(kNoOwner);
}

void IoAssignment::load(const SystemParams& params)
{
    // The count must be settled before the owners are read, because isOpen() and closes() both
    // measure against count_.
    count_ = params[kCountParam];
    if (count_ < kMinDetections || count_ > kMaxDetections) {
        qWarning() << "detection count" << count_ << "is outside 2..8 - 2 is used";
        count_ = kMinDetections;
    }

    // Owners are taken in column order; one that a taken owner's tick closes is
    // dropped, so the assignment opens as it would have been ticked.
    owners_.fill(kNoOwner);
    for (int column = 0; column < kColumns; ++column) {
        const int row = params[kFirstOwnerParam + column];
        if (row == kNoOwner)
            continue;
        bool fits = row >= 0 && row < count_ && isOpen(row, column);
        // isOpen() only asks whether taken owners close this box; this loop asks the reverse,
        // which differs for columns from the count on. With count 2 and column 1 owned by row 1,
        // row 0 in column 8 counts as open, yet it would close row 1's box, so it is dropped here.
        for (int other = 0; fits && other < kColumns; ++other)
            fits = owners_[other] == kNoOwner || !closes(row, column, owners_[other], other);
        if (!fits) {
            // Outputs 9 and 10 are not kept on file and come back as detection 1's
            // after a restart; dropping that is routine, not worth a line.
            if (column < kMaxDetections)
                qWarning() << "output" << column + 1 << "cannot belong to detection" << row + 1
                           << "- left without one";
            continue;
        }
        owners_[column] = row;
    }

    // Only the first eight triggers are kept on file, so the last two are raised
    // quietly after every restart.
    bool triggersCorrected = false;
    // Rows go upward because firstTrigger() reads the previous row's already corrected trigger.
    // Stored 3, 1, 12 become 3, 3, 9. The lower bound therefore never exceeds kInputs - 1, as
    // std::clamp requires.
    for (int row = 0; row < kRows; ++row) {
        const int stored = params[kFirstTriggerParam + row];
        triggers_[row] = std::clamp(stored, firstTrigger(row), kInputs - 1);
        triggersCorrected = triggersCorrected || (row < kMaxDetections && triggers_[row] != stored);
    }
    if (triggersCorrected)
        qWarning() << "detection triggers did not rise from one detection to the next - raised";

    for (int row = 0; row < kRows; ++row) {
        const int stored = params[kFirstCutModeParam + row];
        cutModes_[row] = stored >= CutAll && stored <= NotCut ? stored : CutAll;
        if (cutModes_[row] != stored)
            qWarning() << "cut mode" << stored << "of detection" << row + 1 << "becomes Cut All";
    }

    names_.load(params);
    for (int i = 0; i < kParams; ++i)
        onFile_[static_cast<size_t>(i)] = params[kFirstParam + i];
    // Taken only after all corrections, so that store() can tell an operator's edit from a
    // correction made above.
    asLoaded_ = values();
    loaded_ = true;
}

IoAssignment::Values IoAssignment::values() const
{
    Values v{};
    v[kCountParam - kFirstParam] = count_;
    for (int column = 0; column < kColumns; ++column)
        v[static_cast<size_t>(kFirstOwnerParam - kFirstParam + column)] = owners_[column];
    for (int row = 0; row < kRows; ++row) {
        v[static_cast<size_t>(kFirstTriggerParam - kFirstParam + row)] = triggers_[row];
        v[static_cast<size_t>(kFirstCutModeParam - kFirstParam + row)] = cutModes_[row];
    }
    return v;
}

void IoAssignment::store(SystemParams& params) const
{
    const Values now = values();
    for (size_t i = 0; i < now.size(); ++i) {
        // The comparison is by value, so an edit that was undone also counts as untouched. An
        // output 9 stored as 0 but dropped to kNoOwner by load() is written back as 0 unless it is
        // given an owner. Without an earlier load() there is nothing to restore and the current
        // values are written.
        const bool untouched = loaded_ && now[i] == asLoaded_[i];
        params[kFirstParam + static_cast<int>(i)] = untouched ? onFile_[i] : now[i];
    }
}

void IoAssignment::setDetectCount(int count)
{
    count_ = std::clamp(count, kMinDetections, kMaxDetections);
    // Only ticks of stopped rows need clearing. Among the others a later row's column is already
    // higher than an earlier row's, and that order does not depend on the count.
    for (int& owner : owners_)
        if (owner >= count_)
            owner = kNoOwner;
}

bool IoAssignment::inRange(int row, int column) const
{
    return row >= 0 && row < count_ && column >= 0 && column < kColumns;
}

bool IoAssignment::closes(int tickRow, int tickColumn, int row, int column) const
{
    // With count 4, a tick at row 1, column 2 closes columns 2 and 3 to row 0 and columns 0..2 to
    // rows 2 and 3. Column 5 stays open to row 0. The tick's own row is not closed, so one
    // detection can own several outputs.
    if (row < tickRow) // earlier rows keep the columns from the count on
        return column >= tickColumn && column < count_;
    if (row > tickRow)
        return column <= tickColumn;
    return false;
}

bool IoAssignment::isTicked(int row, int column) const
{
    return inRange(row, column) && owners_[column] == row;
}

bool IoAssignment::isOpen(int row, int column) const
{
    if (!inRange(row, column))
        return false;
    // A row's own ticks do not count against it, so a box that is already ticked still reads as
    // open and can be ticked again.
    for (int other = 0; other < kColumns; ++other)
        if (owners_[other] != kNoOwner && closes(owners_[other], other, row, column))
            return false;
    return true;
}

int IoAssignment::owner(int column) const
{
    return column >= 0 && column < kColumns ? owners_[column] : kNoOwner;
}

bool IoAssignment::setTicked(int row, int column, bool ticked)
{
    if (!inRange(row, column))
        return false;
    if (!ticked) {
        if (owners_[column] == row)
            owners_[column] = kNoOwner;
        return true;
    }
    if (!isOpen(row, column))
        return false;
    owners_[column] = row;
    // Since the box was open, this removes ticks only when the new one lies in a column from the
    // count on. With count 2 and row 1 owning column 1, row 0 may tick column 9; that closes
    // columns 0..9 to row 1, whose tick goes.
    for (int other = 0; other < kColumns; ++other)
        if (owners_[other] != kNoOwner && closes(row, column, owners_[other], other))
            owners_[other] = kNoOwner;
    return true;
}

void IoAssignment::clearTicks()
{
    owners_.fill(kNoOwner);
}

int IoAssignment::trigger(int row) const
{
    return row >= 0 && row < kRows ? triggers_[row] : 0;
}

int IoAssignment::firstTrigger(int row) const
{
    return row > 0 && row < kRows ? triggers_[row - 1] : 0;
}

QVector<int> IoAssignment::triggerChoices(int row) const
{
    QVector<int> inputs;
    for (int input = firstTrigger(row); input < kInputs; ++input)
        inputs.append(input);
    return inputs;
}

void IoAssignment::setTrigger(int row, int input)
{
    if (row < 0 || row >= kRows)
        return;
    triggers_[row] = std::clamp(input, firstTrigger(row), kInputs - 1);
    // Each row is compared with the one just raised, so the rise carries through: 2, 4, 7 with row
    // 0 set to 5 becomes 5, 5, 7. Lowering a trigger leaves the later rows as they are.
    for (int later = row + 1; later < kRows; ++later)
        triggers_[later] = std::max(triggers_[later], triggers_[later - 1]);
}

int IoAssignment::cutMode(int row) const
{
    return row >= 0 && row < kRows ? cutModes_[row] : CutAll;
}

void IoAssignment::setCutMode(int row, int mode)
{
    if (row >= 0 && row < kRows && mode >= CutAll && mode <= NotCut)
        cutModes_[row] = mode;
}

int IoAssignment::acceptCheck() const
{
    // count_ stays within 2..8, which keeps this index inside owners_. Any running row may be the
    // owner; only an empty column is refused.
    return owners_[count_ - 1] == kNoOwner ? Text::LastDetectionUnassigned : kAcceptable;
}

int IoAssignment::accept(SystemParams& params) const
{
    const int check = acceptCheck();
    if (check == kAcceptable)
        store(params);
    return check;
}
