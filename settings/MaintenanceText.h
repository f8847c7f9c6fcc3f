#pragma once

// Text table rows (app/TextTable.h) of the parameter groups and the maintenance functions.
namespace MaintenanceText {

constexpr int Confirm = 121;
constexpr int Yes = 122;
constexpr int No = 123;
constexpr int ExportDone = 147; // "Successfully export the data"
constexpr int GroupNameEmpty = 282;
constexpr int BackupQuestion = 283;
constexpr int OverwriteQuestion = 284;
constexpr int RestoreQuestion = 285;
constexpr int RestoreRecord = 286; // %1 group name
constexpr int DeleteQuestion = 287;
constexpr int NoStickRetry = 320;
constexpr int UpdateQuestion = 323;
constexpr int ExportQuestion = 324;
constexpr int RestoreFactory = 551; // "restore factory set"; the question adds "?"

constexpr int GroupNameInvalid = 1040;
constexpr int BackupFailed = 1041;
constexpr int RestoreFailed = 1042;
constexpr int DeleteFailed = 1043;
constexpr int BackupRecord = 1044; // %1 group name
constexpr int DeleteRecord = 1045; // %1 group name
constexpr int ChooseGroup = 1046;
constexpr int ExportNoRoom = 1047;
constexpr int ExportFailed = 1048;
constexpr int ExportRecord = 1049; // %1 folder on the stick
constexpr int Exporting = 1050;
constexpr int StickNotRemoved = 1051;
constexpr int PackageUnreadable = 1052;
constexpr int PackageNotWritten = 1053;
constexpr int UpdateRecord = 1054; // %1 package file name
constexpr int FactoryPackageMissing = 1055;
constexpr int FactoryRecord = 1056;
constexpr int PackageWaiting = 1057;
constexpr int ExportNotCompleted = 1058;
constexpr int DownloadRecord = 1059; // %1 archive name
constexpr int PackageUnsigned = 1150;
constexpr int UnsignedRecord = 1151; // %1 package file name
constexpr int SetAsideRecord = 1152; // %1 staged package name
constexpr int GroupNameNotOnStick = 1160;
constexpr int FactoryGroupKept = 1161;
constexpr int GroupStepFinishedRecord = 1162; // %1 group name
constexpr int GroupStepUndoneRecord = 1163; // %1 group name
constexpr int UpdateInstalledRecord = 1166; // %1 package, %2 version
constexpr int UpdateRolledBackRecord = 1167; // %1 version or package
constexpr int OlderRefused = 1168; // %1 package version, %2 installed version
constexpr int OlderQuestion = 1169; // %1 package version, %2 installed version
constexpr int DownloadNoRoom = 1178; // %1 MB needed, %2 MB free above the low mark
constexpr int DownloadStalled = 1179; // %1 seconds
constexpr int DownloadBackupFailed = 1180; // %1 backup folder
constexpr int LibraryEmpty = 1181;
constexpr int DownloadFailedRecord = 1182; // %1 archive name; the reason follows

} // namespace MaintenanceText
