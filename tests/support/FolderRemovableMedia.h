#pragma once

#include "settings/FileTree.h"
#include "settings/RemovableMedia.h"

#include <QDir>
#include <QStringList>

#include <limits>

// Stands in for the USB stick: a folder the test names is the mounted stick.
// `absentTries` mounts find no stick first (the operator is asked to retry);
// `capacity_bytes` (when set) makes the stick that small, counting what is
// already in the folder; `stuck` makes unmount fail. Every call is kept in `calls`.
class FolderRemovableMedia : public RemovableMedia {
public:
    explicit FolderRemovableMedia(const QString& folder)
        : folder_(folder)
    {
        QDir().mkpath(folder_);
    }

    int absentTries = 0;
    qint64 capacity_bytes = -1;
    bool stuck = false;
    QStringList calls;

    QString mount() override
    {
        calls << QStringLiteral("mount");
        if (absentTries > 0) {
            --absentTries;
            return QString();
        }
        return folder_;
    }
    bool unmount() override
    {
        calls << QStringLiteral("unmount");
        return !stuck;
    }
    qint64 bytesAvailable() const override
    {
        if (capacity_bytes < 0)
            return std::numeric_limits<qint64>::max() / 2;
        return std::max<qint64>(0, capacity_bytes - filetree::size(folder_));
    }

private:
    QString folder_;
};
