/*
 * Composes the words and colours of the monitoring tiles and the bottom bar, as functions that
 * keep no state between calls and touch no widget. What depends on the running cycle is read from
 * the controller at the moment of the call: tileTitle builds on detectionName and coloured, while
 * tileBadge picks a state that tileBadgeText turns into a word. Other words come from the caller's
 * text function, which maps a row number to a string. Some functions accept it empty and return
 * less; the others call it unchecked, so there it must be set.
 */
#include "monitor/ScreenTexts.h"

#include <QCoreApplication>

#include "monitor/CycleController.h"
#include "monitor/CycleParameters.h"
#include "monitor/VerdictLatency.h"

#include <QColor>

#include <array>

#include <cmath>

namespace screentexts {

// Fills the rows to one width and leaves the remainder to the last. Five cameras: the root 2.24 is
// cut to 2, which gives 2, 2, 1. Seven: 2.65 is rounded up to 3, which gives 3, 3, 1.
std::vector<int> gridRowSizes(int cameras)
{
    // Past this check perRow is at least 1, which the loop below needs to come to an end.
    if (cameras <= 0)
        return {};
    int perRow = cameras;
    if (cameras >= 4 && cameras <= 6)
        perRow = static_cast<int>(std::sqrt(static_cast<double>(cameras)));
    else if (cameras >= 7)
        perRow = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(cameras))));
    std::vector<int> rows;
    for (int left = cameras; left > 0; left -= perRow)
        rows.push_back(std::min(left, perRow));
    return rows;
}

QString detectionName(int detect, int machineType)
{
    if (machineType == 0)
        return detect % 2 == 0 ? QCoreApplication::translate("ScreenTexts", "成品")
                               : QCoreApplication::translate("ScreenTexts", "模腔");
    static const char* const names[]
        = {QT_TRANSLATE_NOOP("ScreenTexts", "左成品"), QT_TRANSLATE_NOOP("ScreenTexts", "左模腔"),
            QT_TRANSLATE_NOOP("ScreenTexts", "右成品"), QT_TRANSLATE_NOOP("ScreenTexts", "右模腔")};
    // In C++ the remainder of a negative number is not positive, so 4 is added and the remainder
    // taken again: -1 becomes 3, the last name, instead of an index before the table.
    return QCoreApplication::translate("ScreenTexts", names[((detect % 4) + 4) % 4]);
}

QString coloured(const QString& colour, const QString& text)
{
    // Both values go in with a single arg call, so a percent sign followed by a digit inside the
    // text is not mistaken for a placeholder.
    return QStringLiteral("<font style='color:%1;'>%2</font>").arg(colour, text);
}

QString tileTitle(
    const CycleController& c, int camera, int machineType, const std::function<QString(int)>& text)
{
    QString colour = QStringLiteral("#00FF00");
    QString word;
    // The detection mode outranks the cycle phase: while resampling or stopped, the phase is not
    // looked at. If no branch matches, the word stays empty and the title keeps its green.
    if (c.detectionMode() == CycleController::kResampling) {
        word = QCoreApplication::translate("ScreenTexts", "取样中");
        colour = QColor(Qt::cyan).name();
    } else if (c.detectionMode() == CycleController::kStopped) {
        word = QCoreApplication::translate("ScreenTexts", "停止中");
        colour = QStringLiteral("#FF0000");
    } else if (c.cyclePhase() == CycleController::kDelayRunning) {
        word = QCoreApplication::translate("ScreenTexts", "检测中");
    } else if (c.cyclePhase() == CycleController::kDetectionDone) {
        word = QCoreApplication::translate("ScreenTexts", "检测完");
    } else if (c.cyclePhase() == CycleController::kWaiting) {
        word = QCoreApplication::translate("ScreenTexts", "等待中");
    }
    // Only the first running delay counts; the loop ends there even when its rest is too short to
    // show. Three significant digits turn 1.234 s into 1.23, and from 0.02 s down no number is
    // added.
    for (int k = 0; k < CycleController::kMaxDetections; ++k) {
        if (c.delayRunning(k)) {
            if (c.remainingDelay_s(k) > 0.02)
                word += QStringLiteral(" %1").arg(c.remainingDelay_s(k), 0, 'g', 3);
            break;
        }
    }
    // Calling an empty std::function throws, so it is tested before the verdict is read.
    if (text && c.verdict(camera).nothingTaught)
        word += QLatin1Char(' ') + text(cycle::kTextNotTaught);
    const QString title = QCoreApplication::translate("ScreenTexts", "%1号相机 %2 %3")
                              .arg(camera + 1)
                              .arg(detectionName(c.currentDetect(), machineType), word);
    return coloured(colour, title);
}

TileBadge tileBadge(const CycleController& c, int camera, bool cameraLive)
{
    // The order of the checks is the priority of the badges: a lost camera hides everything else,
    // a stop hides the verdict, and ok is read last, once evidence and taught regions are known to
    // stand behind it.
    if (!cameraLive)
        return TileBadge::kLost;
    // An alarm stops detection too; its cameras show their verdicts.
    if (c.detectionMode() == CycleController::kStopped && c.displayState() != CycleController::kAlarmShown)
        return TileBadge::kStopped;
    const CycleController::CameraVerdict& verdict = c.verdict(camera);
    if (verdict.letThrough)
        return TileBadge::kLetThrough;
    if (verdict.evidence != CameraStation::Evidence::kJudged)
        return TileBadge::kNotJudged;
    // Passing with nothing to judge is not a judged OK.
    if (verdict.nothingTaught)
        return TileBadge::kNotTaught;
    return verdict.ok ? TileBadge::kOk : TileBadge::kNg;
}

// Every badge except kOk and kNg calls text, so it must not be empty for those.
QString tileBadgeText(TileBadge badge, const std::function<QString(int)>& text)
{
    constexpr int kTextStopped = 311; // "停止中"
    constexpr int kTextNotJudged = 1174; // "未检测"
    constexpr int kTextLost = 1193;
    constexpr int kTextLetThrough = 1194;
    switch (badge) {
    case TileBadge::kOk:
        return QStringLiteral("OK");
    case TileBadge::kNg:
        return QStringLiteral("NG");
    case TileBadge::kNotJudged:
        return text(kTextNotJudged);
    case TileBadge::kLetThrough:
        return text(kTextLetThrough);
    case TileBadge::kStopped:
        return text(kTextStopped);
    case TileBadge::kLost:
        return text(kTextLost);
    case TileBadge::kNotTaught:
        return text(cycle::kTextNotTaught);
    }
    // Reached only by a value outside the enumeration.
    return QString();
}

QString tileCounters(int framesPerSecond, int ngCount, int totalCount)
{
    const QString label = QColor(Qt::white).name();
    const QString number = QColor(Qt::cyan).name();
    QString line;
    // QT_TRANSLATE_NOOP only marks the literals for the translation tools; the lookup happens in
    // the loop, at each call. The space that ends each label is part of its translation key.
    const std::pair<const char*, int> pairs[] = {{QT_TRANSLATE_NOOP("ScreenTexts", "帧率 "), framesPerSecond},
        {QT_TRANSLATE_NOOP("ScreenTexts", "NG数 "), ngCount},
        {QT_TRANSLATE_NOOP("ScreenTexts", "总数 "), totalCount}};
    for (const auto& [name, value] : pairs)
        line += coloured(label, QCoreApplication::translate("ScreenTexts", name))
            + coloured(number, QString::number(value)) + QLatin1Char(' ');
    return line;
}

QString cycleTimeText(int cycleTime_tenths)
{
    // Dividing by 10.0 rather than 10 keeps the tenths: 87 gives 8.7, padded with a leading space
    // to four characters like 12.3. The width is a minimum, so 1000 gives 100.0 uncut.
    return QCoreApplication::translate("ScreenTexts", "周期%1秒").arg(cycleTime_tenths / 10.0, 4, 'f', 1);
}

QString latencyText(const CycleLatency& latency)
{
    // kNone leaves here, so the switch below gets only measured figures; a written word shows its
    // figure without an addition.
    if (!latency.measured())
        return QStringLiteral("--ms");
    const QString figure = QStringLiteral("%1ms").arg(latency.latency_ms);
    switch (latency.out) {
    case CycleLatency::WordOut::kUnchanged:
        return figure + QLatin1Char(' ') + QCoreApplication::translate("ScreenTexts", "未变");
    case CycleLatency::WordOut::kHeld:
        return figure + QLatin1Char(' ') + QCoreApplication::translate("ScreenTexts", "保持");
    case CycleLatency::WordOut::kWritten:
    case CycleLatency::WordOut::kNone:
        break;
    }
    return figure;
}

QString cycleTimeText(int cycleTime_tenths, const CycleLatency& latency, bool setter)
{
    if (!setter)
        return cycleTimeText(cycleTime_tenths);
    return cycleTimeText(cycleTime_tenths) + QLatin1Char(' ') + latencyText(latency);
}

namespace {

// Builds a list of ten: the five given rows looked up in text, then numbered names such as I-6 to
// I-10. The position in the list is the item number less one.
QStringList names(
    const std::array<int, 5>& rows, const QString& prefix, const std::function<QString(int)>& text)
{
    QStringList list;
    for (int row : rows)
        list << text(row);
    for (int n = 6; n <= 10; ++n)
        list << QStringLiteral("%1-%2").arg(prefix).arg(n);
    return list;
}

} // namespace

// Types 1 and 2 have their own rows for some of the first five items; any other type gets the last
// list. A row may stand twice, as 304 does for items 4 and 5 there.
QStringList inputNames(int machineType, const std::function<QString(int)>& text)
{
    if (machineType == 1)
        return names({301, 302, 376, 377, 304}, QStringLiteral("I"), text);
    if (machineType == 2)
        return names({379, 380, 381, 382, 304}, QStringLiteral("I"), text);
    return names({301, 302, 303, 304, 304}, QStringLiteral("I"), text);
}

QStringList outputNames(int machineType, const std::function<QString(int)>& text)
{
    if (machineType == 1)
        return names({305, 378, 307, 304, 304}, QStringLiteral("O"), text);
    if (machineType == 2)
        return names({378, 306, 307, 304, 304}, QStringLiteral("O"), text);
    return names({305, 306, 307, 304, 304}, QStringLiteral("O"), text);
}

QString healthFindings(unsigned findings, const std::function<QString(int)>& text)
{
    constexpr int kTextFirstFinding = 1133; // blurred, dark, bright, low contrast, shifted, turned, frozen
    constexpr int kTextListSeparator = 1140;
    if (!text)
        return QString();
    QStringList words;
    // Bit i belongs to row 1133 + i, so the rows must stay in the order of the bits: findings 5
    // (bits 0 and 2) gives rows 1133 and 1135. Bits from kHealthFindingCount up are ignored.
    for (int i = 0; i < kHealthFindingCount; ++i)
        if (findings & (1u << i))
            words << text(kTextFirstFinding + i);
    return words.join(text(kTextListSeparator));
}

QString healthWarning(bool warning, unsigned findings, const QDateTime& since, const QDateTime& now,
    const std::function<QString(int)>& text)
{
    constexpr int kTextHealthTile = 1132; // %1 findings, %2 time
    if (!warning || !text)
        return QString();
    // Calendar days are compared, not elapsed time: a finding from 23:59 gets its date two minutes
    // later.
    const QString time = since.toString(
        since.date() == now.date() ? QStringLiteral("hh:mm") : QStringLiteral("MM-dd hh:mm"));
    return text(kTextHealthTile).arg(healthFindings(findings, text), time);
}

} // namespace screentexts
