/*
 * Puts the simulated board behind a pseudo-terminal, so a host can talk to it as to a serial port.
 * open() makes the terminal and its COM link; then run() in the caller's thread, or the thread
 * made by start(), repeats serviceOnce(), which advances the simulator, reads host bytes and
 * writes the replies back. The simulator is shared under mutex_ and runs on a clock that counts
 * from construction. The descriptors have no lock, so open() belongs before the loop starts.
 */
#include "tools/boardsim/PtyBoardServer.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

// Reads errno at once: open() builds this text before fail() closes the descriptors, and closing
// could overwrite the error.
QString systemError(const char* what)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
}

// Board frames are binary, so the terminal must pass bytes untouched. Outside raw mode it could
// echo them, hold them until a line end or translate carriage returns.
bool makeRaw(int fd)
{
    termios settings{};
    if (tcgetattr(fd, &settings) != 0)
        return false;
    cfmakeraw(&settings);
    cfsetispeed(&settings, B115200);
    cfsetospeed(&settings, B115200);
    return tcsetattr(fd, TCSANOW, &settings) == 0;
}

} // namespace

PtyBoardServer::PtyBoardServer(const BoardSimulator::Options& options, BoardSimulator::EventSink sink)
    : simulator_(options, std::move(sink))
    , epoch_(std::chrono::steady_clock::now())
{
    simulator_.start(0);
}

PtyBoardServer::~PtyBoardServer()
{
    // The thread is joined first; otherwise it could still poll or read a descriptor that
    // closeTerminal() has closed.
    stop();
    closeTerminal();
}

int64_t PtyBoardServer::now_ms() const
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - epoch_)
        .count();
}

bool PtyBoardServer::open(const QString& dir, int comNumber, QString* error)
{
    auto fail = [&](const QString& message) {
        if (error)
            *error = message;
        closeTerminal();
        return false;
    };
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0)
        return fail(systemError("posix_openpt"));
    if (grantpt(master_) != 0 || unlockpt(master_) != 0)
        return fail(systemError("grantpt/unlockpt"));
    const char* name = ptsname(master_);
    if (!name)
        return fail(systemError("ptsname"));
    terminalPath_ = QString::fromLocal8Bit(name);
    slave_ = ::open(name, O_RDWR | O_NOCTTY);
    if (slave_ < 0)
        return fail(systemError("open terminal"));
    if (!makeRaw(slave_))
        return fail(systemError("raw mode"));
    // A host that stops reading must not block the board.
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);

    const QString link = QDir(dir).absoluteFilePath(QStringLiteral("COM%1").arg(comNumber));
    const QFileInfo existing(link);
    // Only a link to a terminal of an earlier simulator is replaced: a link to
    // a real device is the board's port of an installation, and the monitor,
    // which looks the name up again, would leave the board for the simulator.
    if (existing.isSymLink() && !existing.symLinkTarget().startsWith(QLatin1String("/dev/pts/")))
        return fail(QStringLiteral("%1 links to %2, which is no simulator's terminal; it is left alone")
                        .arg(link, existing.symLinkTarget()));
    // isSymLink() is asked first because exists() follows the link and is false when the old
    // terminal has gone. Such a stale link is still removed here.
    if (existing.isSymLink())
        QFile::remove(link);
    else if (existing.exists())
        return fail(QStringLiteral("%1 exists and is not a link").arg(link));
    if (!QFile::link(terminalPath_, link))
        return fail(QStringLiteral("cannot link %1 to %2").arg(link, terminalPath_));
    linkPath_ = link;
    return true;
}

void PtyBoardServer::closeTerminal()
{
    // The link goes only while it still leads to this terminal, since another simulator may have
    // replaced it in the meantime.
    if (!linkPath_.isEmpty() && QFileInfo(linkPath_).symLinkTarget() == terminalPath_)
        QFile::remove(linkPath_);
    linkPath_.clear();
    if (slave_ >= 0)
        ::close(slave_);
    if (master_ >= 0)
        ::close(master_);
    slave_ = master_ = -1;
}

void PtyBoardServer::serviceOnce(int wait_ms)
{
    bool stalled = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        simulator_.advance(now_ms());
        stalled = simulator_.stalled(now_ms());
    }
    // With unread bytes in the line poll() would return at once, so a stalled board sleeps instead
    // of spinning.
    if (stalled || master_ < 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(wait_ms));
        return;
    }
    pollfd watch{master_, POLLIN, 0};
    if (::poll(&watch, 1, wait_ms) <= 0 || !(watch.revents & POLLIN))
        return;
    char bytes[BoardCodec::ReceiveBuffer::kCapacity];
    const ssize_t count = ::read(master_, bytes, sizeof bytes);
    if (count <= 0)
        return;
    QByteArray replies;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        replies = simulator_.receive(QByteArray(bytes, static_cast<int>(count)), now_ms());
    }
    if (replies.isEmpty())
        return;
    // What does not fit into the line is lost, as on a wire nobody listens to.
    const ssize_t written = ::write(master_, replies.constData(), static_cast<size_t>(replies.size()));
    static_cast<void>(written);
}

void PtyBoardServer::run(const std::atomic<bool>& stopRequested)
{
    while (!stopRequested.load()) {
        serviceOnce(1);
        std::lock_guard<std::mutex> lock(mutex_);
        if (simulator_.finished())
            return;
    }
}

void PtyBoardServer::start()
{
    // The old thread is joined first because assigning to a joinable std::thread ends the program.
    // stop() leaves stopThread_ true, so the flag is cleared after it and before the new loop
    // tests it.
    stop();
    stopThread_ = false;
    thread_ = std::thread([this] {
        while (!stopThread_.load())
            serviceOnce(1);
    });
}

void PtyBoardServer::stop()
{
    stopThread_ = true;
    if (thread_.joinable())
        thread_.join();
}
