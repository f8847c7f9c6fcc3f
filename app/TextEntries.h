#pragma once

// Row numbers of the text table (app/TextTable.h) that code names. A row's
// placeholders are noted where a caller must fill them.
namespace Text {

// Start-up and lost hardware
constexpr int CameraParamFileError = 0;
constexpr int CameraLostCheckWiring = 39;
constexpr int IoInitFailed = 40;
constexpr int SystemInitializing = 133;
constexpr int CameraLostClearSerials = 134; // question: clear the stored camera serial numbers?
constexpr int DatabaseOpenFailed = 135;
constexpr int SystemReady = 150; // %1 number of cameras
constexpr int SystemParamFileError = 160;
constexpr int CamerasRecovered = 248;
constexpr int CameraLostNumbered = 332; // record: %1 loss count of the camera (from 1), %2 serial
constexpr int CamerasLostNamed = 1184; // message: %1 the lost cameras' numbers, "2" or "2, 3"
constexpr int CameraCountChanged = 360; // question: clear the stored camera serial numbers?
constexpr int CameraCountKept = 1177; // %1 cameras found, %2 taught: the operator runs on

// Record sentences
constexpr int ResamplingTemplate = 139;
constexpr int StopDetectionManually = 141;
constexpr int StartDetectionManually = 142;
constexpr int CameraNumber = 151; // %1 camera number; a prefix joined with other cameras
constexpr int AlarmSuffix = 152;
constexpr int ModifySystemParams = 235;
constexpr int CountCleared = 255;
constexpr int RestoreParamGroup = 286; // %1 group name
constexpr int PowerOffManually = 292;
constexpr int ExitManually = 295;
constexpr int ClearRecordManually = 298;
constexpr int RecordColumnTime = 288;
constexpr int RecordColumnUser = 289;
constexpr int RecordColumnContent = 290;

// Login levels
constexpr int LoginAdvanced = 154;
constexpr int LoginOperator = 155;
constexpr int LoginNone = 156;
constexpr int LoggedIn = 308;

// Detections and machine kinds
constexpr int ProductDetection = 263;
constexpr int MouldDetection = 264;
constexpr int MachineStandard = 384;
constexpr int MachineTwoColour = 385;
constexpr int MachineTurntable = 386;

// IO lamps: inputs 1 to 4, then outputs 1 to 3
constexpr int InputMouldOpenFinished = 301;
constexpr int InputSafetyDoor = 302;
constexpr int InputEjectorBack = 303;
constexpr int InputSpare = 304;
constexpr int OutputClampInterlock = 305;
constexpr int OutputEjectorInterlock = 306;
constexpr int OutputAlarm = 307;
// The same names with leading blanks, for the IO settings columns
constexpr int InputMouldOpenFinishedPadded = 404;
constexpr int InputSafetyDoorPadded = 405;
constexpr int InputEjectorBackPadded = 406;
constexpr int OutputClampInterlockPadded = 407;
constexpr int OutputEjectorInterlockPadded = 408;
constexpr int OutputAlarmPadded = 409;
constexpr int InputSparePadded = 455;
constexpr int InputNumberedPadded = 495; // %1 input number
constexpr int OutputNumbered = 476; // %1 output number
constexpr int OutputInitialState = 496; // %1 output number
constexpr int IoName = 498;
constexpr int NoInputSignal = 335;

// Detection state shown on each camera
constexpr int StateResampling = 310;
constexpr int StateStopping = 311;
constexpr int StateDetecting = 312;

// Language
constexpr int LanguageNames = 317; // each column holds its own language's name
constexpr int SwitchLanguageQuestion = 318;
constexpr int SwitchLanguageRecord = 319;

// Touch panel
constexpr int TouchCalibrationStart = 370;

// Multi-detection IO settings and IO names
constexpr int DetectCountTwice = 501; // 501..507: "twice" .. "8 times"
constexpr int IoReset = 497;
constexpr int MultiDetectionIoSettings = 499;
constexpr int LastDetectionUnassigned = 512;
constexpr int CutAll = 474;
constexpr int CutSelf = 475;
constexpr int NotCut = 523;

// Camera order
constexpr int CameraSwitchesTo = 395; // %1 camera number
constexpr int CameraPositionNumber = 394; // %1 position number
constexpr int PositionRepeated = 361; // %1 position number

} // namespace Text
