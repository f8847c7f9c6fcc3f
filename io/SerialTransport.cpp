#include "io/SerialTransport.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QSerialPort>

#include <algorithm>

namespace {

// More than a few frames still unwritten means the other end stopped reading.
constexpr qint64 kMaxQueuedBytes = 64;

} // namespace

SerialTransport::SerialTransport(QObject* parent)
    : QObject(parent)
    , port_(new QSerialPort(this))
{ }

SerialTransport::~SerialTransport()
{
    close();
}

namespace {

QStringList comCandidates(int comNumber, const QString& workDir, const QString& devDir)
{
    const QString name = QStringLiteral("COM%1").arg(comNumber);
    return {
        QDir(workDir).absoluteFilePath(name),
        QDir(devDir).absoluteFilePath(name),
        QDir(devDir).absoluteFilePath(QStringLiteral("ttyS%1").arg(comNumber - 1)),
    };
}

// Index of the first present candidate, or -1. The working directory's link
// counts as present even when it dangles.
int firstPresent(const QStringList& candidates)
{
    for (int rank = 0; rank < candidates.size(); ++rank) {
        const QFileInfo info(candidates[rank]);
        if (info.exists() || (rank == 0 && info.isSymLink()))
            return rank;
    }
    return -1;
}

// "path" or "path -> target" for a link, so the log names the real device.
QString describe(const QString& path, const QString& device)
{
    if (QFileInfo(path).isSymLink()) {
        const QString target = device.isEmpty() ? QFileInfo(path).symLinkTarget() : device;
        return QStringLiteral("%1 -> %2").arg(path, target.isEmpty() ? QStringLiteral("?") : target);
    }
    return path;
}

} // namespace

QString SerialTransport::resolvePortPath(int comNumber, const QString& workDir, const QString& devDir)
{
    const QStringList candidates = comCandidates(comNumber, workDir, devDir);
    const int rank = firstPresent(candidates);
    return rank < 0 ? candidates.last() : candidates[rank];
}

QString SerialTransport::resolveCom(int* rank) const
{
    const QStringList candidates = comCandidates(comNumber_, workDir_, devDir_);
    int present = firstPresent(candidates);
    if (present < 0)
        present = static_cast<int>(candidates.size()) - 1;
    if (bestRankSeen_ >= 0 && present > bestRankSeen_)
        present = bestRankSeen_; // stays on the missing preferred name: the open fails and says so
    if (rank)
        *rank = present;
    return candidates[present];
}

bool SerialTransport::openCom(int comNumber, const QString& workDir, const QString& devDir, bool warn)
{
    comNumber_ = comNumber;
    workDir_ = workDir;
    devDir_ = devDir;
    bestRankSeen_ = -1;
    return reopen(warn);
}

QString SerialTransport::nextPath() const
{
    return comNumber_ > 0 ? resolveCom(nullptr) : path_;
}

bool SerialTransport::reopen(bool warn)
{
    if (comNumber_ <= 0)
        return open(path_, warn);
    int rank = 0;
    const QString path = resolveCom(&rank);
    // Only a name that is there raises the floor: a missing ttyS (nothing at
    // all present) must not keep a later udev alias or link from being taken.
    if (QFileInfo(path).exists() || QFileInfo(path).isSymLink())
        bestRankSeen_ = bestRankSeen_ < 0 ? rank : std::min(bestRankSeen_, rank);
    return open(path, warn);
}

bool SerialTransport::resolvesElsewhere() const
{
    if (!isOpen() || comNumber_ <= 0)
        return false;
    const QString next = resolveCom(nullptr);
    return next != path_ || QFileInfo(next).canonicalFilePath() != device_;
}

bool SerialTransport::open(const QString& path, bool warn)
{
    close();
    path_ = path;
    device_.clear();
    port_->setPortName(path);
    const bool ok = port_->open(QIODevice::ReadWrite) && port_->setBaudRate(QSerialPort::Baud115200)
        && port_->setDataBits(QSerialPort::Data8) && port_->setParity(QSerialPort::NoParity)
        && port_->setStopBits(QSerialPort::OneStop) && port_->setFlowControl(QSerialPort::NoFlowControl);
    if (!ok) {
        if (warn)
            qWarning().noquote() << QStringLiteral(
                "IO board: cannot open serial port %1 (%2); the IO link stays closed")
                                        .arg(describe(path, {}), port_->errorString());
        port_->close();
        return false;
    }
    port_->clear(); // nothing left over from whoever had the port before
    device_ = QFileInfo(path).canonicalFilePath();
    open_ = true;
    qInfo().noquote() << QStringLiteral("IO board: serial port %1 open").arg(describe(path, device_));
    return true;
}

void SerialTransport::close()
{
    open_ = false;
    if (port_->isOpen())
        port_->close();
}

bool SerialTransport::write(const QByteArray& bytes, int wait_ms)
{
    if (!isOpen())
        return false;
    if (port_->bytesToWrite() > kMaxQueuedBytes)
        port_->clear(QSerialPort::Output);
    const bool written = port_->write(bytes) == bytes.size();
    if (written)
        port_->waitForBytesWritten(wait_ms);
    failIfLost();
    return written && isOpen();
}

QByteArray SerialTransport::read(int maxBytes, int wait_ms)
{
    if (!isOpen() || maxBytes <= 0)
        return {};
    // Also pulls in what the system holds beyond the port's own buffer.
    port_->waitForReadyRead(port_->bytesAvailable() > 0 ? 0 : wait_ms);
    failIfLost();
    return port_->read(maxBytes);
}

// A device that went away (USB adapter unplugged) behaves as a port that could
// not be opened: the link is closed and says so once.
void SerialTransport::failIfLost()
{
    if (port_->error() != QSerialPort::ResourceError)
        return;
    qWarning().noquote() << QStringLiteral("IO board: serial port %1 lost (%2); the IO link is closed")
                                .arg(path_, port_->errorString());
    port_->clearError();
    close();
}
