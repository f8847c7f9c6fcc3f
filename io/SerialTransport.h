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

    // Where "COM<comNumber>" lives on Linux, in order of preference: a link of
    // that name in workDir (made by an installation or a test), devDir/COM<n> (a
    // udev alias), devDir/ttyS<n-1>. The first present is taken; a link in
    // workDir counts even when it dangles (its adapter is unplugged): the
    // installation named the board's device, and another port would carry the
    // board's traffic to whatever is wired there. With none present the last is
    // returned, so the failed open names the device it looked for.
    static QString resolvePortPath(int comNumber, const QString& workDir, const QString& devDir = "/dev");

    // Opens "COM<comNumber>", looked up as above. The name is looked up again on
    // every reopen(); once a more preferred name was present in this run, a less
    // preferred one is never taken for it (an alias that udev removed with its
    // adapter does not turn into ttyS).
    bool openCom(int comNumber, const QString& workDir, const QString& devDir = "/dev", bool warn = true);
    // Opens at the board's settings; on failure the transport stays closed and,
    // with `warn`, a warning names the path and the reason. A success logs the
    // device that is open.
    bool open(const QString& path, bool warn = true);
    // Opens again what open() or openCom() opened, the COM name looked up anew.
    bool reopen(bool warn = true);
    // What reopen() would open now.
    QString nextPath() const;
    // Open, and the COM name now leads to another device (the preferred link or
    // alias is back, a link points elsewhere, or it dangles): time to reopen.
    bool resolvesElsewhere() const;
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
    // The device behind path() when it was opened (links followed).
    QString device() const { return device_; }

private:
    void failIfLost();
    // The preferred present candidate, never below the most preferred one seen.
    QString resolveCom(int* rank) const;

    QSerialPort* port_ = nullptr; // child, moves with this object
    QString path_;
    QString device_;
    // Set by openCom(): the name is looked up on every reopen.
    int comNumber_ = 0;
    QString workDir_;
    QString devDir_;
    int bestRankSeen_ = -1; // -1: none yet; 0 link, 1 alias, 2 ttyS
    std::atomic<bool> open_{false};
};
