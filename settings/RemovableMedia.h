#pragma once

#include <QByteArray>
#include <QString>

// The USB stick the maintenance functions copy to and take updates from.
// Production finds it among the block devices and mounts it (SystemRemovableMedia);
// tests hand in a temporary folder that stands for the mounted stick.
// GUI thread only.
class RemovableMedia {
public:
    virtual ~RemovableMedia() = default;
    // Finds a stick and mounts it; the folder it can be read at, or empty when there is none.
    virtual QString mount() = 0;
    // Writes everything out and unmounts; false when the stick is still mounted.
    virtual bool unmount() = 0;
    // Bytes that still fit on the mounted stick.
    virtual qint64 bytesAvailable() const = 0;
};

// The stick as the panel computer sees it: lsblk's device list, read as JSON
// data, names the partitions; one with a FAT, exFAT or NTFS file system that
// does not lie on a disk of the system (one holding the root or boot file
// system, or an ext4 file system) is mounted at the mount point. mount and
// umount run with argument lists; the device name is checked to be a plain
// /dev path first. The mount point is [removable-media] mountPoint in
// moldmonitor.ini (default /mnt).
class SystemRemovableMedia : public RemovableMedia {
public:
    explicit SystemRemovableMedia(const QString& settingsFile = QStringLiteral("moldmonitor.ini"));

    QString mount() override;
    bool unmount() override;
    qint64 bytesAvailable() const override;

    QString mountPoint() const { return mountPoint_; }

    // The device to mount, from the output of
    // lsblk --json --output PATH,TYPE,FSTYPE,MOUNTPOINT; empty when there is no stick.
    static QString stickDevice(const QByteArray& lsblkJson);
    // Whether /proc/mounts (its text) has something mounted at `mountPoint`.
    static bool mountedAt(const QByteArray& procMounts, const QString& mountPoint);

private:
    bool isMounted() const;

    QString mountPoint_;
};
