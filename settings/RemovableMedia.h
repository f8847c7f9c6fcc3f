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
// system, or an ext4 file system) is the stick. It is mounted through udisks
// (udisksctl, which the package's polkit rule lets the monitor's user use for
// removable media only) where udisks puts it, /media/<user>/<label>; or, when
// the installation names [removable-media] mountPoint in moldmonitor.ini (and
// gives its user the right, e.g. a "user" line in /etc/fstab), with mount and
// umount at that folder. Every program runs with an argument list; the device
// name is checked to be a plain /dev path first.
class SystemRemovableMedia : public RemovableMedia {
public:
    explicit SystemRemovableMedia(const QString& settingsFile = QStringLiteral("moldmonitor.ini"));

    QString mount() override;
    bool unmount() override;
    qint64 bytesAvailable() const override;

    // The folder the stick is mounted at: the configured one, or where udisks
    // put it (empty until mounted).
    QString mountPoint() const { return mountPoint_; }

    // The device to mount, from the output of
    // lsblk --json --output PATH,TYPE,FSTYPE,MOUNTPOINT; empty when there is no stick.
    static QString stickDevice(const QByteArray& lsblkJson);
    // Where that output says `device` is mounted; empty when it is not.
    static QString mountPointOf(const QByteArray& lsblkJson, const QString& device);
    // Whether /proc/mounts (its text) has something mounted at `mountPoint`.
    static bool mountedAt(const QByteArray& procMounts, const QString& mountPoint);

private:
    bool isMounted() const;
    bool listDevices(QByteArray* list) const;
    QString mountWithUdisks(const QString& device);
    QString mountAtConfiguredPoint(const QString& device);

    bool viaUdisks_ = true;
    QString mountPoint_;
    QString device_; // the stick mounted through udisks
};
