#include "io/SerialTransport.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QSerialPort>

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

QString SerialTransport::resolvePortPath(int comNumber, const QString& workDir, const QString& devDir)
{
    const QString name = QStringLiteral("COM%1").arg(comNumber);
    const QStringList candidates = {
        QDir(workDir).absoluteFilePath(name),
        QDir(devDir).absoluteFilePath(name),
        QDir(devDir).absoluteFilePath(QStringLiteral("ttyS%1").arg(comNumber - 1)),
    };
    for (const QString& candidate : candidates) {
        if (QFileInfo::exists(candidate)) // follows links: a dangling link does not count
            return candidate;
    }
    return candidates.last();
}

bool SerialTransport::open(const QString& path, bool warn)
{
    close();
    path_ = path;
    port_->setPortName(path);
    const bool ok = port_->open(QIODevice::ReadWrite) && port_->setBaudRate(QSerialPort::Baud115200)
        && port_->setDataBits(QSerialPort::Data8) && port_->setParity(QSerialPort::NoParity)
        && port_->setStopBits(QSerialPort::OneStop) && port_->setFlowControl(QSerialPort::NoFlowControl);
    if (!ok) {
        if (warn)
            qWarning().noquote() << QStringLiteral(
                "IO board: cannot open serial port %1 (%2); the IO link stays closed")
                                        .arg(path, port_->errorString());
        port_->close();
        return false;
    }
    port_->clear(); // nothing left over from whoever had the port before
    open_ = true;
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
