#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class CycleController;
struct CycleLatency;

// What the main window writes on its tiles and its bottom bar, composed without
// a screen so the rules can be tested. GUI thread only (reads the controller).
namespace screentexts {

// Tiles per row for n cameras: all of up to three, the square root's integer
// part up to six, rounded up beyond: 1; 2; 3; 2+2; 2+2+1; 2+2+2; 3+3+1; 3+3+2.
std::vector<int> gridRowSizes(int cameras);

// Fixed Chinese detection names: "成品"/"模腔", or "左成品" .. "右模腔" on
// two-colour and turntable machines (machineType 1, 2).
QString detectionName(int detect, int machineType);

// "<font style='color:%1;'>%2</font>"
QString coloured(const QString& colour, const QString& text);

// The monitoring title of a tile: "%1号相机 %2 %3", the state word and the
// running delay's remaining seconds, cyan while resampling, red while stopped,
// green otherwise. With the text table given, a camera whose last detection
// had nothing to judge adds that it is not taught.
QString tileTitle(const CycleController& controller, int camera, int machineType,
    const std::function<QString(int)>& text = {});

// What a tile's badge says of its camera's last verdict. Only kOk is green:
// a camera that judged nothing, was let through, is stopped or lost, or had
// nothing taught to judge is not OK.
enum class TileBadge { kOk, kNg, kNotJudged, kLetThrough, kStopped, kLost, kNotTaught };
TileBadge tileBadge(const CycleController& controller, int camera, bool cameraLive);
// "OK", "NG", or the state's word from the text table.
QString tileBadgeText(TileBadge badge, const std::function<QString(int)>& text);

// "帧率 " fps, "NG数 " ng, "总数 " total: white labels, cyan numbers.
QString tileCounters(int framesPerSecond, int ngCount, int totalCount);

// "周期%1秒" with the cycle time in seconds, one decimal, 4 characters wide.
QString cycleTimeText(int cycleTime_tenths);
// The same for the setter (the advanced login), with what the monitor added to
// the newest verdict as its second figure: "周期 8.7秒 12ms"; "12ms 未变" when
// the board had the word already (measured to the moment it was taken), "12ms
// 保持" when closing forbidden was driven instead, "--ms" when not measured.
// Anyone else sees the cycle time alone.
QString cycleTimeText(int cycleTime_tenths, const CycleLatency& latency, bool setter);
QString latencyText(const CycleLatency& latency);

// Names of IO items 1..5 by machine type, from the text table; the others are
// "I-n" / "O-n".
QStringList inputNames(int machineType, const std::function<QString(int)>& text);
QStringList outputNames(int machineType, const std::function<QString(int)>& text);

// The camera health findings (HealthFinding bits) as words of the text table,
// in the order of the bits, joined by the language's list separator.
QString healthFindings(unsigned findings, const std::function<QString(int)>& text);

// The tile's health line: what was found and since when ("hh:mm", with the
// date when it began on another day than `now`); empty without a warning.
QString healthWarning(bool warning, unsigned findings, const QDateTime& since, const QDateTime& now,
    const std::function<QString(int)>& text);

} // namespace screentexts
