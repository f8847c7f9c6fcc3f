#pragma once

// A real Mosquitto broker for tests (the Debian mosquitto package): started by
// the test on a free loopback port in the working directory, with an optional
// password file and TLS certificates made at test time with the openssl
// command. stop() and start() again keep the port, as a broker restarting
// would. And a subscriber (libmosquitto on its own thread) that collects what
// arrives under a topic filter.
#include <QByteArray>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>
#include <mutex>
#include <vector>

struct mosquitto;

class MosquittoBroker {
public:
    struct Options {
        QString user; // with a password: logins are required
        QString password;
        bool tls = false; // the certificates of makeTestCa()
        bool persistent = false; // sessions survive a stop() and start()
    };

    ~MosquittoBroker() { stop(); }

    // Makes ca.crt/ca.key, server.crt/server.key (for 127.0.0.1 and localhost)
    // and another CA, other-ca.crt, in the working directory.
    static bool makeTestCa();

    bool start() { return start(Options()); }
    bool start(const Options& options);
    // SIGKILL: the broker vanishes as on a crash; graceful: SIGTERM, as a
    // broker stopped for maintenance, which saves its persistent sessions.
    void stop(bool graceful = false);
    int port() const { return port_; }
    QString output();

private:
    QProcess process_;
    int port_ = 0;
};

class TestSubscriber {
public:
    struct Message {
        QString topic;
        QByteArray payload;
        bool retained = false;
        QJsonObject json() const;
    };

    ~TestSubscriber();
    // Connects (as "test-subscriber") and subscribes to `filter` at QoS 1. A
    // persistent session keeps the subscription, and what arrives meanwhile,
    // over a broker restart (with the broker's persistence on).
    bool start(int port, const QString& filter, bool persistentSession = false);
    std::vector<Message> messages();
    std::vector<Message> on(const QString& topic);
    // Polls until the condition over the messages holds.
    bool waitFor(const std::function<bool(const std::vector<Message>&)>& condition, int timeout_ms);

private:
    mosquitto* client_ = nullptr;
    std::mutex mutex_;
    std::vector<Message> messages_;
    bool subscribed_ = false;
    QByteArray filter_;
};
