/*
 * Runs a real Mosquitto process for the tests and a libmosquitto client that records what the
 * broker delivers. Configuration, passwords and certificates are written to the current directory,
 * and makeTestCa() has to come before a start with TLS because the configuration refers to its
 * files. The client's callbacks run on libmosquitto's network thread and share the message list
 * and the subscribed flag with the test thread under one mutex. Both start() methods return true
 * only once the broker accepts connections or has confirmed the subscription, so callers need no
 * extra delay.
 */
#include "tests/fleet/MosquittoBroker.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <mosquitto.h>

namespace {

bool run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // waitForFinished() is also false when the program could not be started, so a tool that is not
    // installed ends here too, with a logged message.
    if (!process.waitForFinished(30000) || process.exitCode() != 0) {
        qWarning().noquote() << program << arguments.join(' ') << "failed:" << process.readAll();
        return false;
    }
    return true;
}

// Port 0 lets the system choose. The server closes on return, which frees the port for the broker;
// a result of 0 means that no port was found.
int freePort()
{
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0))
        return 0;
    return server.serverPort();
}

bool writeText(const QString& path, const QByteArray& text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

// Sleeps without running Qt events, unlike TestSubscriber::waitFor().
bool waitUntil(const std::function<bool()>& condition, int timeout_ms)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeout_ms)
            return false;
        QThread::msleep(20);
    }
    return true;
}

// Makes a self-signed CA with a key that has no passphrase. The name sets the files: "ca" gives
// ca.key and ca.crt.
bool makeCa(const QString& name)
{
    return run("openssl",
        {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=" + name + " test CA",
            "-keyout", name + ".key", "-out", name + ".crt"});
}

} // namespace

bool MosquittoBroker::makeTestCa()
{
    if (!makeCa("ca") || !makeCa("other-ca"))
        return false;
    // Clients compare the address they connect to with these names, and the tests connect to
    // 127.0.0.1.
    if (!writeText("server.ext", "subjectAltName=IP:127.0.0.1,DNS:localhost\n"))
        return false;
    // The request must exist before "ca" can sign it, and && stops at the first failure.
    // "other-ca" signs nothing.
    return run("openssl",
               {"req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=127.0.0.1", "-keyout", "server.key",
                   "-out", "server.csr"})
        && run("openssl",
            {"x509", "-req", "-in", "server.csr", "-CA", "ca.crt", "-CAkey", "ca.key", "-CAcreateserial",
                "-days", "2", "-extfile", "server.ext", "-out", "server.crt"});
}

bool MosquittoBroker::start(const Options& options)
{
    // Chosen once per object, so a broker started again comes back on the same port and clients
    // can reconnect.
    if (port_ == 0)
        port_ = freePort();
    // Started as root, Mosquitto would switch to another user, who might not be able to read the
    // files of the test; "user root" prevents that. Logging to stdout is what fills output().
    QByteArray config
        = "listener " + QByteArray::number(port_) + " 127.0.0.1\n" + "user root\nlog_dest stdout\n";
    if (!options.user.isEmpty()) {
        // mosquitto_passwd -U replaces the plain passwords in the file with hashes, the form the
        // broker expects, so it has to run before the broker starts.
        if (!writeText("passwords", (options.user + ":" + options.password + "\n").toUtf8())
            || !run("mosquitto_passwd", {"-U", "passwords"}))
            return false;
        config += "allow_anonymous false\npassword_file "
            + QDir::current().absoluteFilePath("passwords").toUtf8() + "\n";
    } else {
        config += "allow_anonymous true\n";
    }
    if (options.tls) {
        const QDir here = QDir::current();
        config += "cafile " + here.absoluteFilePath("ca.crt").toUtf8() + "\ncertfile "
            + here.absoluteFilePath("server.crt").toUtf8() + "\nkeyfile "
            + here.absoluteFilePath("server.key").toUtf8() + "\n";
    }
    if (options.persistent)
        config += "persistence true\npersistence_location " + QDir::currentPath().toUtf8() + "/\n";
    if (!writeText("mosquitto.conf", config))
        return false;
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.start("/usr/sbin/mosquitto", {"-c", QDir::current().absoluteFilePath("mosquitto.conf")});
    if (!process_.waitForStarted(10000))
        return false;
    // A started process is not yet listening, so a TCP connection is tried until one succeeds. The
    // state is checked once more afterwards, because the wait also ends when the process is found
    // not running.
    return waitUntil(
               [this] {
                   if (process_.state() == QProcess::NotRunning)
                       return true;
                   QTcpSocket probe;
                   probe.connectToHost(QHostAddress::LocalHost, static_cast<quint16>(port_));
                   return probe.waitForConnected(200);
               },
               10000)
        && process_.state() == QProcess::Running;
}

void MosquittoBroker::stop(bool graceful)
{
    if (process_.state() == QProcess::NotRunning)
        return;
    // terminate() gives the broker time to save its sessions; kill() does not.
    if (graceful)
        process_.terminate();
    else
        process_.kill();
    // Waits for the exit so that the port is free and the saved state complete before another
    // start.
    process_.waitForFinished(10000);
}

// Reading empties the buffer, so each call returns only what was written since the last one.
QString MosquittoBroker::output()
{
    return QString::fromUtf8(process_.readAll());
}

// A payload that is not a JSON object gives an empty object.
QJsonObject TestSubscriber::Message::json() const
{
    return QJsonDocument::fromJson(payload).object();
}

TestSubscriber::~TestSubscriber()
{
    // Null if start() was never called or could not create the client. Otherwise the network
    // thread has to end before the client is destroyed, since its callbacks use this object.
    if (!client_)
        return;
    mosquitto_disconnect(client_);
    mosquitto_loop_stop(client_, true);
    mosquitto_destroy(client_);
}

bool TestSubscriber::start(int port, const QString& filter, bool persistentSession)
{
    mosquitto_lib_init();
    // The broker finds a stored session by client id, so the id is fixed. The second argument asks
    // for a clean session, hence the negation.
    client_ = mosquitto_new("test-subscriber", !persistentSession, this);
    if (!client_)
        return false;
    // The library frees the message after the callback, so topic and payload are copied. The
    // payload has no terminating zero and needs its length.
    mosquitto_message_callback_set(client_, [](mosquitto*, void* self, const mosquitto_message* m) {
        auto* subscriber = static_cast<TestSubscriber*>(self);
        std::lock_guard<std::mutex> lock(subscriber->mutex_);
        subscriber->messages_.push_back({QString::fromUtf8(m->topic),
            QByteArray(static_cast<const char*>(m->payload), m->payloadlen), m->retain});
    });
    // After a broker restart the client reconnects on its own; its subscription starts over.
    mosquitto_connect_callback_set(client_, [](mosquitto* client, void* self, int rc) {
        if (rc == 0)
            mosquitto_subscribe(client, nullptr, static_cast<TestSubscriber*>(self)->filter_.constData(), 1);
    });
    // Called when the broker acknowledges the subscription, which is what start() waits for.
    mosquitto_subscribe_callback_set(client_, [](mosquitto*, void* self, int, int, const int*) {
        auto* subscriber = static_cast<TestSubscriber*>(self);
        std::lock_guard<std::mutex> lock(subscriber->mutex_);
        subscriber->subscribed_ = true;
    });
    if (mosquitto_connect(client_, "127.0.0.1", port, 30) != MOSQ_ERR_SUCCESS)
        return false;
    // The connect callback reads the filter on the network thread, so it must be set before
    // mosquitto_loop_start() creates that thread.
    filter_ = filter.toUtf8();
    mosquitto_reconnect_delay_set(client_, 1, 1, false);
    if (mosquitto_loop_start(client_) != MOSQ_ERR_SUCCESS)
        return false;
    return waitUntil(
        [this] {
            std::lock_guard<std::mutex> lock(mutex_);
            return subscribed_;
        },
        5000);
}

// Returns a copy, so callers can go through it while further messages arrive.
std::vector<TestSubscriber::Message> TestSubscriber::messages()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return messages_;
}

// Compares the exact topic, without wildcards, and keeps the order of arrival.
std::vector<TestSubscriber::Message> TestSubscriber::on(const QString& topic)
{
    std::vector<Message> selected;
    for (const Message& message : messages())
        if (message.topic == topic)
            selected.push_back(message);
    return selected;
}

// The condition gets a copy and runs without the lock held, so it does not block the network
// thread. Qt events are processed between checks to let code under test on this thread carry on.
bool TestSubscriber::waitFor(
    const std::function<bool(const std::vector<Message>&)>& condition, int timeout_ms)
{
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        if (condition(messages()))
            return true;
        if (timer.elapsed() > timeout_ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
}
