#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <atomic>

class QSerialPort;

// Moves bytes to and from the IO board's serial port (115200 baud, 8N1, no flow
// control) and knows nothing of frames: BoardCodec does that.
//
// Threads: opened in the GUI thread by ControlPort; before the polling thread
// starts, IOThread moves it (with its QSerialPort) into itself, and from then on
// only the polling thread calls read/write/close. isOpen() may be asked from any
// thread. No lock: the object has one user at a time.
class SerialTransport : public QObject {
    Q_OBJECT
public:
    explicit SerialTransport(QObject* parent = nullptr);
    ~SerialTransport() override;

    // Where "COM<comNumber>" lives on Linux, first that exists: a link of that
    // name in workDir (made by an installation or a test), devDir/COM<n> (a udev
    // alias), devDir/ttyS<n-1>. With none present the last is returned, so the
    // failed open names the device it looked for.
    static QString resolvePortPath(int comNumber, const QString& workDir, const QString& devDir = "/dev");

    // Opens at the board's settings; on failure the transport stays closed and,
    // with `warn`, a warning names the path and the reason.
    bool open(const QString& path, bool warn = true);
    bool isOpen() const { return open_.load(); }
    void close();

    // Writes and waits up to wait_ms for the bytes to leave. Frames still queued
    // from earlier writes (a board that stopped reading) are dropped first, so a
    // stalled board never gets a backlog of stale relay commands. False when the
    // port is closed or failed.
    bool write(const QByteArray& bytes, int wait_ms);
    // Up to maxBytes of what has arrived, waiting up to wait_ms when nothing has.
    QByteArray read(int maxBytes, int wait_ms);

    QString path() const { return path_; }

private:
    void failIfLost();

    QSerialPort* port_ = nullptr; // child, moves with this object
    QString path_;
    std::atomic<bool> open_{false};
};
