#pragma once

#include <QList>
#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QSize>
#include <QString>

// The touch panel for a monitor under test: a virtual X display (Xvfb) the
// monitor runs on, and a finger on it. Taps and key presses go in through the
// X server's XTEST extension, so the monitor receives them exactly as it would
// from a touch screen; no test code runs inside the monitor.
//
// Speaks the handful of X11 requests it needs (connection set-up, QueryExtension,
// XTEST FakeInput, GetInputFocus as a round trip, QueryTree, GetWindowAttributes
// and GetGeometry to see the windows) over the display's local socket, so the
// tests need no X client library.
class VirtualPanel {
public:
    VirtualPanel() = default;
    ~VirtualPanel(); // disconnects and ends the X server
    VirtualPanel(const VirtualPanel&) = delete;
    VirtualPanel& operator=(const VirtualPanel&) = delete;

    // Starts an X server on a free display number with one screen of `size`.
    bool start(QSize size);
    // ":<n>", for DISPLAY.
    QString display() const { return display_; }

    // Button 1 pressed and released at `at` (screen pixels); returns once the
    // server has handed the events on.
    bool tap(QPoint at);
    // Button 1 pressed at `from`, moved in `steps` even steps to `to`, released.
    bool drag(QPoint from, QPoint to, int steps = 10);
    // A key (X keycode; 36 is Return) pressed and released.
    bool pressKey(int keycode);
    // The top-level windows on the screen now (mapped and viewable), bottom to
    // top. A touch goes to whatever is up at that moment, so a test waits for
    // the windows it means to touch rather than for a guessed time.
    QList<QRect> shownWindows();

private:
    bool connectToServer();
    bool fakeInput(int type, int detail, QPoint at = QPoint());
    bool roundTrip();
    // Sends a request with a reply and reads the reply (32 bytes and its extra
    // length); false on an X error, e.g. a window gone since it was listed.
    bool request(const QByteArray& bytes, QByteArray& reply);
    bool writeAll(const QByteArray& bytes);
    bool readExactly(int count, QByteArray& out);

    QProcess server_;
    QString display_;
    int socket_ = -1;
    int xtestOpcode_ = 0;
    quint32 root_ = 0;
};
