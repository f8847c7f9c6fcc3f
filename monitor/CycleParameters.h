#pragma once

#include "io/ControlPort.h"

// The parameters, outputs, text rows and timings the cycle controller and its
// parts read. Parameters are read from the live block at every use, so a
// change accepted in the settings acts at once.
namespace cycle {

// Parameters of the block.
constexpr int kDelayFirst = 72; // 72..79 delay of detection k, tenths of a second
constexpr int kTriggerFirst = 81; // 81..88 trigger input of detection k; 255 = input 3 or 4
constexpr int kSemiauto = 118;
constexpr int kEnabledFirst = 119; // 119..126 detection k enabled
constexpr int kStopClamping = 128;
constexpr int kCutEjectorWhenClamping = 130;
constexpr int kPasswordProtection = 131;
constexpr int kTemplateAutoUpdate = 132;
constexpr int kProductEnabled = 133;
constexpr int kScreenOff_s = 138;
constexpr int kLogout_s = 141;
constexpr int kRedetectTimes = 143;
constexpr int kEjectorPulse = 144; // tenths of a second
constexpr int kClampPulse = 145; // tenths of a second
constexpr int kNoInput_s = 146;
constexpr int kDebounce = 147; // tenths of a second
constexpr int kAlarmDuration = 148; // tenths of a second
constexpr int kNoEjectorControl = 151;
constexpr int kNgEjectorPulse = 152;
constexpr int kCutClampAfterMouldOk = 154;
constexpr int kCutEjectorAfterProductOk = 155;
constexpr int kPulseMode = 156;
constexpr int kCutEjectorOnProductAlarm = 157;
constexpr int kCutClampOnMouldAlarm = 158;
constexpr int kSeparateTrigger = 159;
constexpr int kTemperatureNoStop = 160;
constexpr int kStopPassword = 163;
constexpr int kDoorTrigger = 170;
constexpr int kStatistics = 172;
constexpr int kMachineType = 189;
constexpr int kMouldSide = 191; // 0 left, 1 right, 2 or 3 both
constexpr int kPreCut = 192; // tenths of a second
constexpr int kOutput5DelayFirst = 341; // 341, 342: tenths of a second

constexpr int kMouldSideLeft = 0;
constexpr int kMouldSideRight = 1;
constexpr int kTriggerInput3Or4 = 255;

constexpr int kClamp = ControlPort::kClampInterlock;
constexpr int kEjector = ControlPort::kEjectorInterlock;
constexpr int kAlarm = ControlPort::kAlarm;
constexpr int kOutput5 = ControlPort::kOutput5;

// Text table rows.
constexpr int kTextCamerasLostNamed = 1184; // %1 the lost cameras' numbers
constexpr int kTextDeleteAllTemplates = 71;
constexpr int kTextConfirmResample = 137;
constexpr int kTextResampleDeletesAll = 1201; // %1 camera count
constexpr int kTextResampling = 139;
constexpr int kTextTemplateNotSaved = 1070;
constexpr int kTextCameraNumber = 151;
constexpr int kTextAlarm = 152;
constexpr int kTextNoInput = 335;
constexpr int kTextLinkLost = 1024;
constexpr int kTextLinkLostRecord = 1025;
constexpr int kTextLinkBackRecord = 1026;
constexpr int kTextStaleAnswer = 1027; // %1 the action
constexpr int kTextAlarmRestored = 1028;
constexpr int kTextHealthOnset = 1130; // %1 camera number, %2 findings
constexpr int kTextHealthRecovery = 1131; // %1 camera number
constexpr int kTextRegionSettings = 130; // "Area Settings"
constexpr int kTextNoNewPicture = 1170;
constexpr int kTextTemplatesDoNotFit = 1171;
constexpr int kTextDetectionOff = 1172;
constexpr int kTextNoTemperature = 1173;
constexpr int kTextNotRun = 1174;
constexpr int kTextCameraNotJudged = 1175; // %1 camera number, %2 why
constexpr int kTextLetThrough = 1176; // %1 the cameras and why they were not judged
constexpr int kTextNotTaught = 1183; // a detection with no region that has a verdict

constexpr int kWhiteBalancePass = 50;
constexpr int kRunInterval_ms = 100;
constexpr int kRunAfterCameraLoss_ms = 500;
constexpr int kRunAfterOutputChange_ms = 1;
constexpr int kRunAtStart_ms = 5;
constexpr int kDelayTick_ms = 100;
constexpr int kDelayTolerance_ms = 10; // a tick this close to the deadline judges now
constexpr int kResultDisplay_ms = 2000;
// A judging takes frames at most this old (and never from before its trigger):
// a camera whose stream stopped longer ago has no evidence to give.
constexpr int kFreshFrame_ms = 500;
// How long a re-detection waits for every camera's next frame.
constexpr int kRedetectFrameWait_ms = 1000; // also a detection whose delay was shorter than a frame
constexpr int kFrameWaitTick_ms = 10;

} // namespace cycle
