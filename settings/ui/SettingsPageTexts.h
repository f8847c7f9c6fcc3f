#pragma once

// Text table rows (app/TextTable.h) the pages of the system parameter dialog show.
namespace PageText {

// Camera page
constexpr int SimpleDisplay = 300; // "Simplely D"
constexpr int CompleteDisplay = 299; // "Completely D"
constexpr int SwitchCamera = 163;
constexpr int TunedCamera = 1202; // %1 camera number, %2 cameras
constexpr int AutoExposure = 500;
constexpr int RestoreDefaults = 526;
constexpr int RestoreDefaultsQuestion = 527;
constexpr int Speed = 244;
constexpr int Reordering = 396;
constexpr int AutomaticShading = 388;
constexpr int NoLensOptimization = 337;
constexpr int ColorCamera = 270;
constexpr int GrayChannel = 271;
constexpr int ExternalTrigger = 519;
constexpr int DisplayAllParams = 200;
constexpr int EnableDefect = 196;
constexpr int EnableSpot = 197;
constexpr int EnableIgnoreArea = 198;
constexpr int EnableLocateEditing = 199;
constexpr int EnableBlackArea = 390;
constexpr int EnableWhiteArea = 391;
constexpr int EnableSimilarity = 397;
constexpr int EnableWhiteNumber = 520;
constexpr int TemperatureAlarm = 570;
constexpr int MatchBrightness = 582;
constexpr int AngleCorrection = 583;

// Inputs and outputs page
constexpr int Delay = 219;
constexpr int InputTime = 336; // "I-Time"
constexpr int Seconds = 540; // "S"
constexpr int EjectorPulse = 168;
constexpr int ClampPulse = 169;
constexpr int PreCut = 166;
constexpr int ShakeEraseTime = 524;
constexpr int Input4UsedFor = 203;
constexpr int Output4UsedFor = 334;
// The quoted wording begins with four blanks, so a comparison with a trimmed text would not match.
constexpr int PortReserved = 455; // "    RSV"
constexpr int InputOpen = 404;
constexpr int InputSafety = 405;
constexpr int InputBack = 406;
constexpr int OutputClamp = 407;
constexpr int OutputThimble = 408;
constexpr int OutputAlarm = 409;
// The output number cannot be turned into a row by adding to this one: outputs 1 and 2 are 273 and
// 274, but 275 is the alarm and output 4 is 281.
constexpr int Output1InitialState = 273;
constexpr int Output2InitialState = 274;
constexpr int AlarmInitialState = 275;
constexpr int Output4InitialState = 281;
// The row holds a %1 marker, so the looked-up text needs an arg() call with the output number
// before it is shown.
constexpr int OutputInitialState = 496; // %1 output number
constexpr int StateBreak = 204;
constexpr int StateClose = 211;
constexpr int StopClampingWhenStopped = 179;
constexpr int CutEjectorWhenClamping = 178;
constexpr int NoEjectorControlInProduct = 192;
constexpr int EjectorPulseOnProductNg = 190;
constexpr int OkNgOutputPulses = 202;
constexpr int CutClampingAfterMouldOk = 193;
constexpr int CutEjectorAfterProductOk = 513;
constexpr int SafetyDoorTrigger = 265;
constexpr int SafetyDoorLiftsAlarm = 195;
constexpr int CutEjectorOnProductAlarm = 515;
constexpr int CutClampOnMouldAlarm = 562;
// The mould choices are not neighbours in the table: left and right are 376 and 377, all moulds is
// 383.
constexpr int LeftMould = 376;
constexpr int RightMould = 377;
constexpr int AllMoulds = 383;
constexpr int IoName = 498;
constexpr int IoAssignment = 499; // "Multiple detection IO Settings"

// Advanced page
constexpr int Backup = 182;
constexpr int RestoreGroup = 183;
constexpr int DeleteGroup = 184;
constexpr int ExportData = 326;
constexpr int UpdateProgram = 325;
constexpr int Exit = 210;
constexpr int ModifyTime = 401;
constexpr int CalibrateTouch = 458;
constexpr int Offset = 213;
constexpr int Amplify = 188;
constexpr int MinSpot = 181;
constexpr int Angle = 403;
constexpr int ScreenOff = 243;
constexpr int AutoLogout = 189;
constexpr int TemplateCount = 185;
constexpr int NgRecords = 186;
constexpr int OkRecords = 187;
constexpr int ChangePassword = 171;
constexpr int DisplayFactoryParams = 254;
constexpr int DisplayManualSnapshot = 272;
constexpr int DontDetectProtection = 194;
constexpr int AddTemplateProtection = 341;
constexpr int StopDetectProtection = 556;
constexpr int SaveAllAsTestImages = 201;
constexpr int NgImage = 457;
constexpr int RealTimeRoi = 470;
constexpr int UseLog = 558;
constexpr int TemperatureWaveform = 579;
constexpr int RestoreFactory = 551;
constexpr int VersionLibrary = 615;

// Operation record page
constexpr int RecordTime = 288;
constexpr int RecordUser = 289;
constexpr int RecordContent = 290;

} // namespace PageText
