#pragma once

#include "app/AppState.h"
#include "settings/MaintenanceCommands.h"
#include "tests/settings/PackageFiles.h"
#include "tests/support/FolderRemovableMedia.h"
#include "tests/support/OperatorFakes.h"
#include "tests/support/RecordingMachineActions.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

// An installation in the test's working directory, with 2 cameras and 2
// detections: PARAM.db, templates in cammer11..cammer22 and, for a camera that
// is not configured, cammer31; original images; and a folder standing for the
// USB stick outside it. The maintenance commands run against it with a
// scripted operator, a recording record and machine, and the folder stick.
class MaintenanceFixture : public testing::Test {
public:
    void SetUp() override
    {
        state.cameraCount = 2;
        state.detectCount = 2;
        testsupport::writeFile(QStringLiteral("PARAM.db"), "current parameters");
        for (const char* dir : {"cammer11", "cammer12", "cammer21", "cammer22", "cammer31"}) {
            testsupport::writeFile(
                QStringLiteral("%1/template0.bmp").arg(dir), QByteArray("template of ") + dir);
            testsupport::writeFile(
                QStringLiteral("%1/mask/ignore.txt").arg(dir), QByteArray("points ") + dir);
        }
        for (const char* dir : {"cammer11", "cammer12", "cammer21", "cammer22"})
            testsupport::writeFile(
                QStringLiteral("originalimage/%1/0001.bmp").arg(dir), QByteArray(2000, 'o'));
        ASSERT_TRUE(packages::trust(QStringLiteral(".")));
    }

    MaintenanceCommands& commands()
    {
        if (!commands_) {
            MaintenanceCommands::Services services;
            services.state = &state;
            services.prompt = &prompt;
            services.record = &record;
            services.actions = &machine;
            services.media = &stick;
            services.flushFiles = [this] { events << QStringLiteral("flush"); };
            services.reopenFiles = [this] { events << QStringLiteral("reopen"); };
            services.now = [] { return QDateTime(QDate(2025, 3, 14), QTime(9, 26, 53)); };
            services.text = texts.lookup();
            commands_ = std::make_unique<MaintenanceCommands>(services);
        }
        return *commands_;
    }

    // Every file under `root` with its content, paths relative to it.
    static QMap<QString, QByteArray> files(const QString& root, const QStringList& skip = {})
    {
        QMap<QString, QByteArray> all;
        const QDir base(QFileInfo(root).absoluteFilePath());
        QDirIterator it(base.path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = base.relativeFilePath(it.next());
            if (skip.contains(path.section(QLatin1Char('/'), 0, 0)))
                continue;
            QFile file(it.filePath());
            all.insert(path, file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>"));
        }
        return all;
    }
    // The installation as the monitor uses it: everything but the groups.
    static QMap<QString, QByteArray> installation()
    {
        return files(QStringLiteral("."), {QStringLiteral("paraGroup")});
    }
    static QStringList entries(const QString& dir)
    {
        return QDir(dir).entryList(
            QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
    }

    AppState state;
    fakes::ScriptedPrompt prompt;
    fakes::RecordingRecord record;
    fakes::Texts texts;
    RecordingMachineActions machine;
    QTemporaryDir stickDir{QDir::tempPath() + QStringLiteral("/moldmonitor-stick-XXXXXX")};
    FolderRemovableMedia stick{stickDir.path()};
    QStringList events;

private:
    std::unique_ptr<MaintenanceCommands> commands_;
};
