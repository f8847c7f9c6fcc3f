/*
 * Finds a USB stick in the device list of lsblk, mounts it through udisksctl or with mount at a
 * configured folder, and tells how much still fits on it. The constructor chooses between the two
 * ways once, from the settings file. mount() lists the devices, lets stickDevice() pick one and
 * passes it to the chosen way. The mount point kept in the object is what isMounted(), unmount()
 * and bytesAvailable() work from afterwards. Whether a mount or unmount worked is judged by
 * looking at the mounts again, not by the exit code of the program that was run.
 */
#include "settings/RemovableMedia.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QStorageInfo>
#include <QtDebug>

#include <unistd.h>

namespace {

struct BlockDevice {
    QString path;
    QString type;
    QString fsType;
    QString mountPoint;
    int disk = -1; // index of the whole disk it lies on
};

// Flattens the device tree depth first, each device ahead of its children. The top call passes
// disk -1, so a top-level device becomes its own disk, and everything below inherits that index.
void collect(const QJsonArray& devices, int disk, std::vector<BlockDevice>& into)
{
    for (const QJsonValue& value : devices) {
        const QJsonObject object = value.toObject();
        BlockDevice device;
        device.path = object.value(QStringLiteral("path")).toString();
        device.type = object.value(QStringLiteral("type")).toString();
        device.fsType = object.value(QStringLiteral("fstype")).toString();
        device.mountPoint = object.value(QStringLiteral("mountpoint")).toString();
        // With sda, sda1, sdb and sdb1 listed in that order, the disk indices are 0, 0, 2 and 2.
        device.disk = disk < 0 ? static_cast<int>(into.size()) : disk;
        into.push_back(device);
        collect(object.value(QStringLiteral("children")).toArray(), device.disk, into);
    }
}

// A file system the system itself runs on: its disk is never taken for a stick.
bool systemFileSystem(const BlockDevice& device)
{
    static const QStringList systemMounts = {
        QStringLiteral("/"), QStringLiteral("/boot"), QStringLiteral("/boot/efi"), QStringLiteral("[SWAP]")};
    // An ext4 partition rules out its disk even when it is not mounted, so a FAT partition beside
    // it is passed over too.
    return systemMounts.contains(device.mountPoint) || device.fsType == QLatin1String("ext4");
}

bool stickFileSystem(const QString& fsType)
{
    static const QStringList kinds
        = {QStringLiteral("vfat"), QStringLiteral("exfat"), QStringLiteral("ntfs"), QStringLiteral("ntfs3")};
    return kinds.contains(fsType);
}

// Blocks the caller until the program ends or the time is up. True means that it started, ended in
// time and returned 0. `output` is filled before the exit code is looked at and stays untouched
// when the program did not run to its end.
bool run(const QString& program, const QStringList& arguments, int timeout_ms, QByteArray* output = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted(3000) || !process.waitForFinished(timeout_ms)) {
        qWarning().noquote() << "USB stick:" << program << arguments.join(QLatin1Char(' '))
                             << "did not run:" << process.errorString();
        process.kill();
        // kill() does not wait; this gives the process a moment to go before the QProcess is
        // destroyed.
        process.waitForFinished(1000);
        return false;
    }
    if (output)
        *output = process.readAllStandardOutput();
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qWarning().noquote() << "USB stick:" << program << arguments.join(QLatin1Char(' '))
                             << "failed:" << QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
        return false;
    }
    return true;
}

} // namespace

SystemRemovableMedia::SystemRemovableMedia(const QString& settingsFile)
{
    QSettings settings(settingsFile, QSettings::IniFormat);
    const QString key = QStringLiteral("removable-media/mountPoint");
    // The presence of the key decides, not its value.
    viaUdisks_ = !settings.contains(key);
    if (!viaUdisks_)
        mountPoint_ = settings.value(key).toString();
}

// Needs two passes: the partition that marks a disk as the system's may be listed after the FAT
// one. With sda1 vfat at /boot/efi and sda2 ext4, sda is marked and sda1 skipped; a vfat sdb1 is
// then returned. The first match in the order of the list wins.
QString SystemRemovableMedia::stickDevice(const QByteArray& lsblkJson)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(lsblkJson, &error);
    if (document.isNull()) {
        qWarning().noquote() << "USB stick: the device list cannot be read:" << error.errorString();
        return QString();
    }
    std::vector<BlockDevice> devices;
    collect(document.object().value(QStringLiteral("blockdevices")).toArray(), -1, devices);
    std::vector<bool> systemDisk(devices.size(), false);
    for (const BlockDevice& device : devices)
        if (systemFileSystem(device))
            systemDisk[static_cast<size_t>(device.disk)] = true;
    // Only a plain device path ever reaches mount's argument list.
    static const QRegularExpression plainDevice(QStringLiteral("^/dev/[A-Za-z0-9_./-]+$"));
    for (const BlockDevice& device : devices) {
        // The device type is not asked for, so a stick formatted without a partition table is
        // found as well.
        if (!stickFileSystem(device.fsType) || systemDisk[static_cast<size_t>(device.disk)])
            continue;
        // The pattern lets dots and slashes through, hence the separate test for "..". A refused
        // name does not end the search.
        if (!plainDevice.match(device.path).hasMatch() || device.path.contains(QLatin1String(".."))) {
            qWarning().noquote() << "USB stick: the device name" << device.path << "is not used";
            continue;
        }
        return device.path;
    }
    return QString();
}

// An unknown device and one that is not mounted both give an empty string, and so does a list that
// cannot be parsed.
QString SystemRemovableMedia::mountPointOf(const QByteArray& lsblkJson, const QString& device)
{
    std::vector<BlockDevice> devices;
    collect(QJsonDocument::fromJson(lsblkJson).object().value(QStringLiteral("blockdevices")).toArray(), -1,
        devices);
    for (const BlockDevice& candidate : devices)
        if (candidate.path == device)
            return candidate.mountPoint;
    return QString();
}

bool SystemRemovableMedia::mountedAt(const QByteArray& procMounts, const QString& mountPoint)
{
    for (const QByteArray& line : procMounts.split('\n')) {
        // The fields of a line are separated by blanks; the second is the mount point.
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() < 2)
            continue;
        // Blanks in mount points are written as \040.
        const QString target
            = QString::fromUtf8(fields.at(1)).replace(QStringLiteral("\\040"), QStringLiteral(" "));
        // The comparison is exact: a configured folder has to be written as the kernel lists it,
        // without a slash at the end.
        if (target == mountPoint)
            return true;
    }
    return false;
}

bool SystemRemovableMedia::isMounted() const
{
    if (mountPoint_.isEmpty())
        return false;
    if (viaUdisks_) {
        QByteArray list;
        return listDevices(&list) && mountPointOf(list, device_) == mountPoint_;
    }
    QFile mounts(QStringLiteral("/proc/mounts"));
    return mounts.open(QIODevice::ReadOnly) && mountedAt(mounts.readAll(), mountPoint_);
}

bool SystemRemovableMedia::listDevices(QByteArray* list) const
{
    return run(QStringLiteral("lsblk"),
        {QStringLiteral("--json"), QStringLiteral("--output"), QStringLiteral("PATH,TYPE,FSTYPE,MOUNTPOINT")},
        3000, list);
}

QString SystemRemovableMedia::mount()
{
    QByteArray list;
    if (!listDevices(&list))
        return QString();
    const QString device = stickDevice(list);
    if (device.isEmpty()) {
        qInfo() << "USB stick: none found";
        return QString();
    }
    const QString folder = viaUdisks_ ? mountWithUdisks(device) : mountAtConfiguredPoint(device);
    if (folder.isEmpty())
        return QString();
    qInfo().noquote() << "USB stick:" << device << "mounted at" << folder;
    return folder;
}

QString SystemRemovableMedia::mountWithUdisks(const QString& device)
{
    QByteArray list;
    // Mounted already (by us before, or by the desktop's automounter): used where it is.
    QString folder = mountPointOf(listDevices(&list) ? list : QByteArray(), device);
    if (folder.isEmpty()) {
        // The result of the command is not used. udisks chooses the folder itself, so the list is
        // read again to learn it.
        run(QStringLiteral("udisksctl"),
            {QStringLiteral("mount"), QStringLiteral("--block-device"), device,
                QStringLiteral("--no-user-interaction")},
            10000);
        folder = mountPointOf(listDevices(&list) ? list : QByteArray(), device);
    }
    if (folder.isEmpty()) {
        qWarning().noquote() << "USB stick:" << device << "could not be mounted through udisks";
        return QString();
    }
    // Set on success alone; a failed attempt leaves the device and folder of the mount before.
    device_ = device;
    mountPoint_ = folder;
    return folder;
}

QString SystemRemovableMedia::mountAtConfiguredPoint(const QString& device)
{
    // isMounted() looks at the folder here, not at the device, so an earlier mount left in place
    // would pass for the new one.
    if (isMounted())
        run(QStringLiteral("umount"), {mountPoint_}, 10000);
    run(QStringLiteral("mount"), {device, mountPoint_}, 10000);
    if (!isMounted()) {
        qWarning().noquote() << "USB stick:" << device << "could not be mounted at" << mountPoint_;
        return QString();
    }
    return mountPoint_;
}

bool SystemRemovableMedia::unmount()
{
    ::sync();
    // Nothing mounted counts as success, so a repeated call does no harm.
    if (!isMounted())
        return true;
    if (viaUdisks_ && !device_.isEmpty())
        run(QStringLiteral("udisksctl"),
            {QStringLiteral("unmount"), QStringLiteral("--block-device"), device_,
                QStringLiteral("--no-user-interaction")},
            30000);
    else
        run(QStringLiteral("umount"), {mountPoint_}, 30000);
    return !isMounted();
}

// Gives 0 when there is no mount point or no valid file system. Ask after a successful mount():
// for a folder with nothing mounted on it, QStorageInfo describes the file system the folder
// itself lies on.
qint64 SystemRemovableMedia::bytesAvailable() const
{
    if (mountPoint_.isEmpty())
        return 0;
    QStorageInfo storage(mountPoint_);
    storage.refresh();
    return storage.isValid() ? storage.bytesAvailable() : 0;
}
