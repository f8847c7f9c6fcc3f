#pragma once

// Text table rows the settings logic names (app/TextTable.h).
namespace SettingsText {

// The apply step
constexpr int NoAlgorithmEnabled = 232;
constexpr int SaveQuestion = 234;
constexpr int ModifySystemParams = 235;
constexpr int DelayChanged = 236; // %1 detection name, %2 old, %3 new
constexpr int ExposureChanged = 237; // %1 camera number, %2 old, %3 new
constexpr int GainChanged = 238;
constexpr int RedetectsChanged = 239; // %1 detection name, %2 old, %3 new
constexpr int SwitchChanged = 240; // %1 label; "active" or "deactive" follows
constexpr int ValueChanged = 245; // %1 label, %2 old, %3 new
constexpr int ClarityChanged = 246;
constexpr int TruthChanged = 247;
constexpr int PasswordModified = 249;
constexpr int Active = 250;
constexpr int Deactive = 251;
constexpr int ProductDetection = 263;
constexpr int MouldDetection = 264;
constexpr int GammaChanged = 365;
constexpr int DistanceChanged = 576;
constexpr int ReflectionChanged = 577;
constexpr int RestartNoteImages = 276;
constexpr int RestartNoteHardware = 309;
constexpr int RestartNoteMachine = 277;
constexpr int ParameterChanged = 1029; // %1 parameter number, %2 old, %3 new
constexpr int ParametersNotSaved = 1030;
constexpr int MachineRefused = 1031; // %1 what was asked

// Password
constexpr int PasswordEmpty = 278;
constexpr int PasswordChanged = 279;
constexpr int PasswordsDiffer = 280;

// Power, exit, clock, language
constexpr int PowerOffQuestion = 291;
constexpr int PowerOffRecord = 292;
constexpr int RestartQuestion = 293;
constexpr int ExitQuestion = 294;
constexpr int ExitRecord = 295;
constexpr int ExitConfirm = 296;
constexpr int LanguageQuestion = 318;
constexpr int LanguageRecord = 319;
constexpr int ModifyTimeQuestion = 402;
constexpr int ModifyTime = 401;
constexpr int CalibrateTouch = 458;
constexpr int CalibrateTouchQuestion = 1200;

} // namespace SettingsText
