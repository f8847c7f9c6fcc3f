/*
 * Turns the held interlocks and the open alarm into a few key=value lines and back. Loading is all
 * or nothing: one damaged line or one detection out of range gives back the defaults, never a mix
 * of read and default fields. InterlockKeeper loads once in its start, then saves from publish
 * only when the state compares unequal to what it last handed over.
 */
#include "monitor/InterlockMemory.h"

#include <QDebug>
#include <QFile>
#include <QHash>
#include <QSaveFile>

#include "app/TextFile.h"

namespace {

constexpr int kMaxDetections = 8;

} // namespace

// InterlockKeeper skips the save when this says equal, so a field left out here would not reach
// the file when it alone changes.
bool InterlockMemory::operator==(const InterlockMemory& other) const
{
    return mouldNgHeld == other.mouldNgHeld && heldDetect == other.heldDetect
        && productNgHeld == other.productNgHeld && alarmOpen == other.alarmOpen
        && alarmDetect == other.alarmDetect;
}

InterlockMemory InterlockMemory::load(const QString& path)
{
    InterlockMemory kept;
    QFile file(path);
    // Asked before opening, so that a first start without a file stays silent instead of warning.
    if (!file.exists())
        return kept;
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qWarning().noquote() << QStringLiteral(
            "interlock memory %1 not readable (%2); nothing held from before")
                                    .arg(path, file.errorString());
        return kept;
    }
    QHash<QString, int> values;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty())
            continue;
        const int equals = line.indexOf(QLatin1Char('='));
        bool ok = false;
        // The key must not be empty: "=1" has its sign at 0 and counts as damaged, as does a line
        // without one.
        const int value = equals > 0 ? line.mid(equals + 1).toInt(&ok) : 0;
        if (!ok) {
            qWarning().noquote() << QStringLiteral(
                "interlock memory %1: damaged line \"%2\"; nothing held from before")
                                        .arg(path, line);
            return {};
        }
        // A repeated key keeps its last value; an unknown key is stored and never looked up.
        values.insert(line.left(equals), value);
    }
    kept.mouldNgHeld = values.value(QStringLiteral("mould_ng_held")) != 0;
    // The default is 1 because 0 would fail the odd check below and discard the other holds too.
    kept.heldDetect = values.value(QStringLiteral("held_detect"), 1);
    // Missing in files written before product holds were kept: nothing held.
    kept.productNgHeld = values.value(QStringLiteral("product_ng_held")) != 0;
    kept.alarmOpen = values.value(QStringLiteral("alarm_open")) != 0;
    kept.alarmDetect = values.value(QStringLiteral("alarm_detect"));
    // Mould detections are the odd indices, so 1, 3, 5 and 7 pass and 2 or 9 does not; the alarm
    // may be any of 0 to 7.
    if (kept.heldDetect < 0 || kept.heldDetect >= kMaxDetections || kept.heldDetect % 2 != 1
        || kept.alarmDetect < 0 || kept.alarmDetect >= kMaxDetections) {
        qWarning().noquote() << QStringLiteral(
            "interlock memory %1: detection out of range; nothing held from before")
                                    .arg(path);
        // Not kept, which already carries the holds read above.
        return {};
    }
    return kept;
}

bool InterlockMemory::save(const QString& path) const
{
    // Without a commit the destructor drops the temporary file, and the earlier memory stays in
    // place.
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        const QString text
            = QStringLiteral(
                "mould_ng_held=%1\nheld_detect=%2\nalarm_open=%3\nalarm_detect=%4\nproduct_ng_held=%5\n")
                  .arg(mouldNgHeld ? 1 : 0)
                  .arg(heldDetect)
                  .arg(alarmOpen ? 1 : 0)
                  .arg(alarmDetect)
                  .arg(productNgHeld ? 1 : 0);
        const QByteArray bytes = text.toUtf8();
        // The checked commit: a flush that fails on a full disk must not leave a
        // cut-off file in place of what was held.
        if (file.write(bytes) == bytes.size() && textfile::commit(file))
            return true;
    }
    qWarning().noquote() << QStringLiteral(
        "interlock memory %1 not written (%2): a restart would not know of it")
                                .arg(path, file.errorString());
    return false;
}
