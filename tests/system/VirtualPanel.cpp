/*
 * Starts an Xvfb server and speaks the X11 protocol to it directly over its Unix socket, to inject
 * touches and keys through XTEST and to list the windows on the screen. start() has to succeed
 * first: it finds the display and connects, which yields the socket, root window and XTEST opcode
 * that the later calls use. Requests go out one at a time and replies are read before the next
 * request, so no sequence numbers are matched. Fake input has no reply of its own, so a round trip
 * follows each event to confirm that the server took it.
 */
#include "tests/system/VirtualPanel.h"

#include <QDataStream>
#include <QElapsedTimer>
#include <QThread>

#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// X11 core protocol and XTEST, little-endian ('l' at connection set-up).
constexpr quint8 kQueryExtension = 98;
// Wanted only for having a short reply, which roundTrip() waits for.
constexpr quint8 kGetInputFocus = 43;
constexpr quint8 kGetWindowAttributes = 3;
constexpr quint8 kGetGeometry = 14;
constexpr quint8 kQueryTree = 15;
// Stricter than mapped: the window's ancestors are mapped as well.
constexpr int kViewable = 2; // map-state
constexpr quint8 kFakeInput = 2; // XTEST minor opcode
constexpr int kKeyPress = 2;
constexpr int kKeyRelease = 3;
constexpr int kButtonPress = 4;
constexpr int kButtonRelease = 5;
constexpr int kMotionNotify = 6;
// Limits each wait for more bytes, not the whole reply, which may arrive in pieces.
constexpr int kReplyWait_ms = 5000;

// Each pair is a width in bytes and a value; a width other than 1 or 2 is written as 4. {{1, 43},
// {1, 0}, {2, 1}} becomes the bytes 2b 00 01 00.
QByteArray littleEndian(const std::initializer_list<std::pair<int, quint32>>& fields)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // QDataStream writes big-endian unless told otherwise.
    out.setByteOrder(QDataStream::LittleEndian);
    for (const auto& [size, value] : fields) {
        if (size == 1)
            out << static_cast<quint8>(value);
        else if (size == 2)
            out << static_cast<quint16>(value);
        else
            out << static_cast<quint32>(value);
    }
    return bytes;
}

// The casts stop a byte of 0x80 or more from being sign-extended where char is signed. Bytes 20 03
// (hex) give 0x0320, which is 800.
quint32 uint16At(const QByteArray& bytes, int at)
{
    return static_cast<quint8>(bytes.at(at)) | static_cast<quint8>(bytes.at(at + 1)) << 8;
}

quint32 uint32At(const QByteArray& bytes, int at)
{
    return uint16At(bytes, at) | uint16At(bytes, at + 2) << 16;
}

} // namespace

VirtualPanel::~VirtualPanel()
{
    if (socket_ >= 0)
        ::close(socket_);
    if (server_.state() != QProcess::NotRunning) {
        // Ended and waited for here, because a QProcess destroyed while its process runs prints a
        // warning.
        server_.kill();
        server_.waitForFinished(5000);
    }
}

bool VirtualPanel::start(QSize size)
{
    // -displayfd: the server picks a free display and writes its number to stdout.
    server_.start(QStringLiteral("Xvfb"),
        {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
            QStringLiteral("%1x%2x24").arg(size.width()).arg(size.height()), QStringLiteral("-nolisten"),
            QStringLiteral("tcp")});
    if (!server_.waitForStarted(10000))
        return false;
    QElapsedTimer timer;
    timer.start();
    // Waits for a whole line, as the number could arrive in parts. Xvfb writes it once it accepts
    // connections, so the connect below does not come too early.
    while (!server_.canReadLine()) {
        if (timer.elapsed() > 20000 || server_.state() == QProcess::NotRunning)
            return false;
        server_.waitForReadyRead(500);
    }
    // A line of "99" becomes ":99", the form DISPLAY takes.
    display_ = QStringLiteral(":") + QString::fromLatin1(server_.readLine()).trimmed();
    return connectToServer();
}

bool VirtualPanel::connectToServer()
{
    socket_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (socket_ < 0)
        return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = "/tmp/.X11-unix/X" + display_.mid(1).toLatin1();
    // The address was zeroed and one byte is held back, so the path stays terminated.
    std::strncpy(address.sun_path, path.constData(), sizeof(address.sun_path) - 1);
    if (::connect(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0)
        return false;

    // Set-up without authorisation, as a local client of a server started without it.
    if (!writeAll(littleEndian({{1, 'l'}, {1, 0}, {2, 11}, {2, 0}, {2, 0}, {2, 0}, {2, 0}})))
        return false;
    QByteArray head;
    if (!readExactly(8, head) || head.at(0) != 1)
        return false;
    // Set-up and reply lengths count units of four bytes.
    const int extra = static_cast<int>(uint16At(head, 6));
    QByteArray setup;
    if (!readExactly(extra * 4, setup))
        return false;
    // The first screen's root window follows the vendor name and the pixmap formats.
    const int vendorLength = static_cast<int>(uint16At(setup, 16));
    const int formats = static_cast<quint8>(setup.at(21));
    // 32 fixed bytes, the vendor name padded to a multiple of four, then 8 bytes a format: a name
    // of 21 bytes and 6 formats give 32 + 24 + 48 = 104.
    const int firstScreen = 32 + (vendorLength + 3) / 4 * 4 + 8 * formats;
    if (setup.size() < firstScreen + 4)
        return false;
    root_ = uint32At(setup, firstScreen);

    const QByteArray name = "XTEST";
    // "XTEST" is 5 bytes and is padded to 8, so the request is 2 + 8 / 4 = 4 units long, while its
    // name length field still says 5.
    const int padded = (name.size() + 3) / 4 * 4;
    QByteArray query = littleEndian({{1, kQueryExtension}, {1, 0},
        {2, static_cast<quint32>(2 + padded / 4)}, {2, static_cast<quint32>(name.size())}, {2, 0}});
    query += name + QByteArray(padded - name.size(), '\0');
    QByteArray reply;
    if (!request(query, reply) || reply.at(8) == 0)
        return false;
    // The server assigns extension opcodes at run time, so this one has to be asked for.
    xtestOpcode_ = static_cast<quint8>(reply.at(9));
    return true;
}

// True means only that the bytes were written; whether the server accepted them shows in the
// roundTrip() after it. Negative coordinates pass through quint16 and keep their 16-bit pattern.
bool VirtualPanel::fakeInput(int type, int detail, QPoint at)
{
    // FakeInput: type, detail, time 0 (now), root None (the pointer's screen), x, y.
    QByteArray request = littleEndian({{1, static_cast<quint32>(xtestOpcode_)}, {1, kFakeInput}, {2, 9},
        {1, static_cast<quint32>(type)}, {1, static_cast<quint32>(detail)}, {2, 0}, {4, 0}, {4, 0}, {4, 0},
        {4, 0}, {2, static_cast<quint32>(static_cast<quint16>(at.x()))},
        {2, static_cast<quint32>(static_cast<quint16>(at.y()))}, {4, 0}, {2, 0}, {1, 0}, {1, 0}});
    return writeAll(request);
}

// The server handles a client's requests in order, so this reply proves that the earlier ones are
// done.
bool VirtualPanel::roundTrip()
{
    QByteArray reply;
    if (!writeAll(littleEndian({{1, kGetInputFocus}, {1, 0}, {2, 1}})))
        return false;
    // Anything before the reply is an error of an earlier request.
    for (;;) {
        if (!readExactly(32, reply))
            return false;
        if (reply.at(0) == 1)
            return true;
        // Other codes are events; they are skipped and the loop reads on.
        if (reply.at(0) == 0)
            return false;
    }
}

// The reply keeps its 32-byte header in front, so callers count offsets from the start of the
// packet. An error or an event in its place gives false.
bool VirtualPanel::request(const QByteArray& bytes, QByteArray& reply)
{
    if (!writeAll(bytes) || !readExactly(32, reply))
        return false;
    if (reply.at(0) != 1)
        return false;
    QByteArray rest;
    if (!readExactly(static_cast<int>(uint32At(reply, 4)) * 4, rest))
        return false;
    reply += rest;
    return true;
}

// Lists direct children of the root, topmost last. An empty list can also mean that the request
// failed.
QList<QRect> VirtualPanel::shownWindows()
{
    QList<QRect> shown;
    QByteArray tree;
    if (!request(littleEndian({{1, kQueryTree}, {1, 0}, {2, 2}, {4, root_}}), tree))
        return shown;
    // QueryTree lists the children in stacking order, bottom first.
    const int children = static_cast<int>(uint16At(tree, 16));
    for (int i = 0; i < children; ++i) {
        const quint32 window = uint32At(tree, 32 + 4 * i);
        QByteArray attributes, geometry;
        // A window may vanish after the tree was read; its request then fails and it is left out.
        if (!request(littleEndian({{1, kGetWindowAttributes}, {1, 0}, {2, 2}, {4, window}}), attributes)
            || attributes.at(26) != kViewable
            || !request(littleEndian({{1, kGetGeometry}, {1, 0}, {2, 2}, {4, window}}), geometry))
            continue;
        // Positions are signed, since a window can start left of or above the screen: 65531 reads
        // as -5.
        shown << QRect(static_cast<qint16>(uint16At(geometry, 12)), static_cast<qint16>(uint16At(geometry, 14)),
            static_cast<int>(uint16At(geometry, 16)), static_cast<int>(uint16At(geometry, 18)));
    }
    return shown;
}

bool VirtualPanel::tap(QPoint at)
{
    // The pointer moves first, because the press acts where the pointer is.
    const bool sent
        = fakeInput(kMotionNotify, 0, at) && roundTrip() && fakeInput(kButtonPress, 1, at) && roundTrip();
    // A finger rests a moment before it lifts.
    QThread::msleep(80);
    return sent && fakeInput(kButtonRelease, 1, at) && roundTrip();
}

bool VirtualPanel::drag(QPoint from, QPoint to, int steps)
{
    bool sent
        = fakeInput(kMotionNotify, 0, from) && roundTrip() && fakeInput(kButtonPress, 1, from) && roundTrip();
    for (int i = 1; sent && i <= steps; ++i) {
        QThread::msleep(20);
        // Each point is reckoned from the start, so rounding does not add up and the last step
        // lands on the target: 100 to 200 in 4 steps gives 125, 150, 175, 200.
        sent = fakeInput(kMotionNotify, 0, from + (to - from) * i / steps) && roundTrip();
    }
    QThread::msleep(80);
    return sent && fakeInput(kButtonRelease, 1, to) && roundTrip();
}

// Takes an X keycode, the number of a key, not a character.
bool VirtualPanel::pressKey(int keycode)
{
    const bool sent = fakeInput(kKeyPress, keycode) && roundTrip();
    QThread::msleep(50);
    return sent && fakeInput(kKeyRelease, keycode) && roundTrip();
}

bool VirtualPanel::writeAll(const QByteArray& bytes)
{
    int written = 0;
    // A socket may take only part of the bytes, so the rest is sent in further rounds.
    while (written < bytes.size()) {
        const ssize_t n
            = ::write(socket_, bytes.constData() + written, static_cast<size_t>(bytes.size() - written));
        if (n <= 0)
            return false;
        written += static_cast<int>(n);
    }
    return true;
}

// A count of 0 succeeds at once, which replies without extra data rely on. After false, out has
// its full size but is only partly filled.
bool VirtualPanel::readExactly(int count, QByteArray& out)
{
    out.resize(count);
    int got = 0;
    while (got < count) {
        pollfd ready{socket_, POLLIN, 0};
        if (::poll(&ready, 1, kReplyWait_ms) <= 0)
            return false;
        const ssize_t n = ::read(socket_, out.data() + got, static_cast<size_t>(count - got));
        // Zero means that the server closed the connection.
        if (n <= 0)
            return false;
        got += static_cast<int>(n);
    }
    return true;
}
