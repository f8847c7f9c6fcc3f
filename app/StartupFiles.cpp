#include "app/StartupFiles.h"

#include "app/AppState.h"
#include "app/Clock.h"
#include "app/DisplayLanguage.h"
#include "app/OperatorPrompt.h"
#include "app/StartupValues.h"
#include "app/SysAddFile.h"
#include "app/TextEntries.h"
#include "app/TextTable.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

const QString StartupFiles::kParamFile = QStringLiteral("PARAM.db");
const QString StartupFiles::kCameraOrderFile = QStringLiteral("SN.db");
const QString StartupFiles::kDefaultGroupDir = QStringLiteral("./paraGroup/default");

StartupFiles::StartupFiles(
    AppState& state, Clock& clock, OperatorPrompt& prompt, OperationRecordStore::TextLookup text)
    : state_(state)
    , clock_(clock)
    , prompt_(prompt)
    , text_(std::move(text))
    , record_(
          clock, [&state] { return state.loginLevel; }, text_)
{ }

bool StartupFiles::copyFromDefaultGroup(const QString& fileName)
{
    const QString source = kDefaultGroupDir + QLatin1Char('/') + fileName;
    if (QFile::copy(source, fileName)) {
        // The group's copy may be read-only; the working file must take saves.
        QFile::setPermissions(fileName, QFile::permissions(fileName) | QFileDevice::WriteOwner);
        qInfo() << fileName << "copied from" << source;
        return true;
    }
    qWarning() << "cannot copy" << source << "to" << fileName;
    return false;
}

bool StartupFiles::openParameterFile()
{
    // Shown before the language is known, so always in Chinese.
    const QString message = QStringLiteral("系统参数文件错误，请还原\n参数组或联系供应商！");
    if (!QFileInfo::exists(kParamFile)) {
        prompt_.warnLater(message);
        copyFromDefaultGroup(kParamFile);
        return paramStore_.open(kParamFile);
    }
    if (paramStore_.open(kParamFile) && paramStore_.hasDocumentedTables())
        return true;

    // Damaged: treated as missing, and kept aside for inspection. It is never
    // opened again, since the region tables would be re-created in it empty.
    paramStore_.close();
    prompt_.warnLater(message);
    const QString aside
        = kParamFile + QStringLiteral(".damaged-") + clock_.now().toString(QStringLiteral("yyyyMMdd-hhmmss"));
    if (!QFile::rename(kParamFile, aside)) {
        qWarning() << "cannot move the damaged" << kParamFile << "aside; the built-in defaults apply";
        return false;
    }
    qWarning() << "damaged" << kParamFile << "kept as" << aside;
    copyFromDefaultGroup(kParamFile);
    return paramStore_.open(kParamFile);
}

bool StartupFiles::openRecordFile()
{
    return record_.open();
}

bool StartupFiles::openCameraOrderFile()
{
    // SQLite would create an empty file without the table; the default copy has it.
    if (!QFileInfo::exists(kCameraOrderFile))
        copyFromDefaultGroup(kCameraOrderFile);
    if (cameraOrder_.open(kCameraOrderFile))
        return true;

    prompt_.warnLater(text_ ? text_(Text::SystemParamFileError) : QString());
    // Keep the broken file for inspection and put the default in place for the next start.
    const QString aside = kCameraOrderFile + QStringLiteral(".damaged-")
        + clock_.now().toString(QStringLiteral("yyyyMMdd-hhmmss"));
    if (QFileInfo::exists(kCameraOrderFile) && !QFile::rename(kCameraOrderFile, aside))
        qWarning() << "cannot move the broken" << kCameraOrderFile << "aside";
    else
        copyFromDefaultGroup(kCameraOrderFile);
    return false;
}

int StartupFiles::loadParameters()
{
    state_.params = SystemParams();
    state_.editParams = SystemParams();
    const ParamStore::LoadResult result = paramStore_.load(state_.params);
    cameraOrder_.load();
    state_.params[134] = cameraOrder_.storedCount();
    sysadd::read(state_.params);
    state_.detectCount = result.detectCount;
    language_ = result.language;
    setDisplayLanguage(language_);
    return language_;
}

void StartupFiles::copyStartupValues()
{
    state_.startup = StartupValues::from(state_.params);
}

void StartupFiles::makeDataDirectories()
{
    for (const QString& dir : {QStringLiteral("./RECORD"), QStringLiteral("./ResStatistics")})
        if (!QDir().mkpath(dir))
            qWarning() << "cannot make" << dir;
}

void StartupFiles::startProductionDay()
{
    record_.startProductionDay();
}

void StartupFiles::startDayCheck(int cameraCount)
{
    record_.startDayCheckTimer();
    const QString ready = text_ ? text_(Text::SystemReady) : QString();
    record_.insertRecord(ready.arg(cameraCount));
}

void StartupFiles::readCounters()
{
    // A machine's first start leaves the file the tiles' counters live in.
    if (!state_.counters.read() && !QFileInfo::exists(QStringLiteral("count.txt")))
        state_.counters.write();
}

bool StartupFiles::saveParameters()
{
    return paramStore_.save(state_.params, textTable().currentLanguage());
}

void StartupFiles::closeAll()
{
    cameraOrder_.close();
    paramStore_.close();
    record_.close();
}
