/*
 * Carries messages from the program's threads to an MQTT broker through a network thread of its
 * own. A post is queued to that thread, numbered, stored in the queue file or else in memory, and
 * published once a connection stands; the broker's acknowledgement is what removes it from both
 * places. A short timer drives the client, whose callbacks mostly set flags that the next lines of
 * the poll act on, and any failure drops the client and schedules a new attempt. The public object
 * only starts and stops the thread, forwards calls and holds atomic counters that the network
 * thread writes.
 */
#include "fleet/FleetLink.h"

#include "fleet/FleetQueue.h"

#include <QDateTime>
#include <QDebug>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QThread>
#include <QTimer>

#include <mosquitto.h>

#include <algorithm>
#include <limits>
#include <map>
#include <mutex>

namespace {

constexpr int kPoll_ms = 10; // the client's socket is served this often
constexpr int kInFlight = 20; // messages sent and not yet acknowledged
constexpr int kGoodbye_ms = 1000; // the "offline" status at the end waits no longer
constexpr int kStoreRetry_ms = 1000; // messages waiting in memory try the disk again

QElapsedTimer startedClock()
{
    QElapsedTimer timer;
    timer.start();
    return timer;
}

QByteArray compact(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace

// The link's work on its network thread: one libmosquitto client per
// connection (a fresh one after every loss, so nothing the old one held is
// sent twice), driven by a short poll timer, and the disk queue. Everything
// here runs on the network thread.
class FleetConnection : public QObject {
public:
    // Built on the thread that calls start() and moved afterwards, so nothing here may start a
    // timer or open the queue; begin() does that on the network thread. The timers have this
    // object as parent because moveToThread() takes children along, while a plain member would
    // stay behind.
    FleetConnection(FleetLink& link, const FleetSettings& settings)
        : link_(link)
        , settings_(settings)
        , queue_(settings.queueFile, settings.queueLimit)
        , poll_(this)
        , retry_(this)
        , storeRetry_(this)
    {
        poll_.setInterval(kPoll_ms);
        QObject::connect(&poll_, &QTimer::timeout, this, [this] { poll(); });
        retry_.setSingleShot(true);
        QObject::connect(&retry_, &QTimer::timeout, this, [this] { connectNow(); });
        storeRetry_.setInterval(kStoreRetry_ms);
        QObject::connect(&storeRetry_, &QTimer::timeout, this, [this] { storeHeld(); });
    }

    ~FleetConnection() override { dropClient(); }

    void begin()
    {
        // The file is opened only here, so after a failure the messages of this run leave memory
        // through the broker alone. Setting storeTrouble_ now keeps hold() from reporting the same
        // trouble again.
        if (!queue_.open()) {
            qWarning().noquote() << QStringLiteral(
                "fleet link: the queue file %1 cannot be opened; messages wait in memory only "
                "(at most %2) and are lost if the monitor stops before the broker has them")
                                        .arg(settings_.queueFile)
                                        .arg(FleetLink::kHeldLimit);
            storeTrouble_ = true;
            emit link_.sigQueueTrouble(true, 0);
        }
        // Without the file its stored epoch cannot be read, and the clock gives one for this run.
        epoch_ = queue_.isOpen() ? queue_.epoch() : QDateTime::currentMSecsSinceEpoch();
        updateCounts();
        connectNow();
    }

    void enqueue(const QString& leaf, const QJsonObject& body, bool droppable)
    {
        const QString topic = settings_.topic(leaf);
        // Numbered before it is stored: a message the disk cannot take still
        // has its place, and a lost one leaves a gap in seq.
        const qint64 seq = queue_.takeSeq();
        QJsonObject numbered = body;
        numbered.insert(QStringLiteral("seq"), seq);
        numbered.insert(QStringLiteral("epoch"), epoch_);
        const QByteArray payload = compact(numbered);
        // Older messages get their chance at the disk first. If some still wait, the new one joins
        // them instead of overtaking them, so the file takes messages in the order of seq.
        storeHeld();
        if (held_.empty() && queue_.isOpen() && queue_.push(seq, topic, payload, droppable)) {
            // The trouble can still be on with held_ empty: the broker may have acknowledged the
            // waiting messages meanwhile, and then storeHeld() returns early. This push is then
            // the first proof that the disk works again.
            if (storeTrouble_)
                troubleEnded();
            updateCounts();
        } else {
            hold(seq, topic, payload, droppable);
        }
        sendPending();
    }

    void setStatus(const QJsonObject& status)
    {
        // Kept even while disconnected, when publishStatus() does nothing: poll() publishes it
        // once the broker accepts, and connectNow() builds the will from it.
        status_ = status;
        publishStatus(QStringLiteral("online"));
    }

    // The end: "offline" retained, then a clean disconnect (which suppresses the will).
    void end()
    {
        retry_.stop();
        poll_.stop();
        storeRetry_.stop();
        if (client_ && connected_) {
            int mid = 0;
            // Zero means acknowledged, so the wait below starts from another value. acknowledged()
            // sets it to 0 from inside mosquitto_loop(), which ends the wait early; a loop error
            // or kGoodbye_ms ends it otherwise. Acknowledgements of ordinary messages that arrive
            // meanwhile are still collected.
            goodbyeMid_ = -1;
            if (publishRaw(settings_.topic(QStringLiteral("status")),
                    statusPayload(QStringLiteral("offline")), true, &mid)) {
                goodbyeMid_ = mid;
                QElapsedTimer waited;
                waited.start();
                while (goodbyeMid_ != 0 && waited.elapsed() < kGoodbye_ms
                    && mosquitto_loop(client_, 20, 1) == MOSQ_ERR_SUCCESS) { }
            }
            // Without this the broker would see the socket close unannounced and publish the will.
            mosquitto_disconnect(client_);
            mosquitto_loop(client_, 20, 1);
        }
        // Before queue_.close(), because dropClient() still removes the delivered messages from
        // the file.
        dropClient();
        if (!held_.empty())
            qWarning() << "fleet link:" << held_.size() << "messages that waited in memory are lost";
        queue_.close();
    }

private:
    struct Held {
        QString topic;
        QByteArray payload;
        bool droppable = false;
    };
    struct Sent {
        qint64 seq = 0; // 0: the status, which is not queued
        qint64 at_ms = 0;
    };
    // The callbacks are plain C functions; the object they get is the this pointer given to
    // mosquitto_new(). They run inside mosquitto_loop(), so on the network thread, and need no
    // lock.
    static FleetConnection* self(void* object) { return static_cast<FleetConnection*>(object); }

    void connectNow()
    {
        // Besides a lost client this clears one whose setup stopped half way, as after a TLS
        // failure, where client_ stays set until the next attempt.
        dropClient();
        ++link_.attempts_;
        // The true asks for a clean session: the broker keeps nothing of the last connection, and
        // what was not acknowledged comes again from the queue and held_.
        client_ = mosquitto_new(settings_.clientId.toUtf8().constData(), true, this);
        if (!client_) {
            qWarning() << "fleet link: no MQTT client could be made";
            scheduleRetry();
            return;
        }
        mosquitto_int_option(client_, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
        mosquitto_max_inflight_messages_set(client_, kInFlight);
        mosquitto_connect_callback_set(
            client_, [](mosquitto*, void* o, int rc) { self(o)->connackRc_ = rc; });
        mosquitto_disconnect_callback_set(client_, [](mosquitto*, void* o, int) { self(o)->lost_ = true; });
        mosquitto_publish_callback_set(
            client_, [](mosquitto*, void* o, int mid) { self(o)->acknowledged(mid); });
        mosquitto_log_callback_set(client_, [](mosquitto*, void*, int level, const char* text) {
            if (level & MOSQ_LOG_ERR)
                qWarning() << "fleet link (mosquitto):" << text;
        });
        if (!settings_.user.isEmpty()) {
            const QByteArray user = settings_.user.toUtf8();
            const QByteArray password = settings_.password.toUtf8();
            // A null password sends the user name alone, which differs from sending an empty
            // password.
            mosquitto_username_pw_set(
                client_, user.constData(), password.isEmpty() ? nullptr : password.constData());
        }
        if (settings_.tls) {
            const int rc = mosquitto_tls_set(
                client_, settings_.caFile.toLocal8Bit().constData(), nullptr, nullptr, nullptr, nullptr);
            if (rc != MOSQ_ERR_SUCCESS) {
                qWarning() << "fleet link: TLS with CA file" << settings_.caFile
                           << "cannot be set up:" << mosquitto_strerror(rc);
                scheduleRetry();
                return;
            }
        }
        // Fixed at connecting, so after a sudden death the broker shows the time and counts of
        // this moment, not those of the loss. The will has to be set before the connect call to be
        // part of it.
        const QByteArray will = statusPayload(QStringLiteral("offline"));
        mosquitto_will_set(client_, settings_.topic(QStringLiteral("status")).toUtf8().constData(),
            will.size(), will.constData(), 1, true);
        // Cleared before connecting, or poll() would judge the new client by the answer and the
        // loss of the one before.
        connackRc_ = -1;
        lost_ = false;
        // Success means only that the attempt is under way; the broker's answer arrives through
        // poll() as connackRc_.
        const int rc = mosquitto_connect_async(
            client_, settings_.host.toUtf8().constData(), settings_.port, settings_.keepAlive_s);
        if (rc != MOSQ_ERR_SUCCESS) {
            failed(
                QStringLiteral("cannot reach %1:%2: %3")
                    .arg(settings_.host)
                    .arg(settings_.port)
                    .arg(QString::fromUtf8(rc == MOSQ_ERR_ERRNO ? strerror(errno) : mosquitto_strerror(rc))));
            return;
        }
        poll_.start();
    }

    void poll()
    {
        // Acknowledgements gathered by the last pass are deleted together, one transaction for
        // many messages instead of one each.
        flushDelivered();
        if (!client_)
            return;
        // A timeout of 0 keeps the thread's event loop free. The callbacks run in here and must
        // not destroy the client, so they leave flags, and failed() is called only after the loop
        // has returned.
        const int rc = mosquitto_loop(client_, 0, 1);
        // Measured from the oldest unacknowledged publish, status included. With ackTimeout_s at
        // 30, one message waiting for more than 30000 ms ends the connection, even if later ones
        // were acknowledged.
        if (connected_ && !inFlight_.empty()) {
            qint64 oldest = std::numeric_limits<qint64>::max();
            for (const auto& [mid, sent] : inFlight_)
                oldest = std::min(oldest, sent.at_ms);
            if (clock_.elapsed() - oldest > settings_.ackTimeout_s * 1000LL) {
                failed(QStringLiteral("the broker at %1:%2 acknowledged nothing for %3 s; the connection "
                                      "counts as lost")
                           .arg(settings_.host)
                           .arg(settings_.port)
                           .arg(settings_.ackTimeout_s));
                return;
            }
        }
        // Looked at before rc and lost_, so a refusal is logged with the broker's reason and not
        // as a bare loss of the connection.
        if (connackRc_ > 0) {
            failed(QStringLiteral("the broker at %1:%2 refused the connection: %3")
                       .arg(settings_.host)
                       .arg(settings_.port)
                       .arg(QString::fromUtf8(mosquitto_connack_string(connackRc_))));
            return;
        }
        // True once per connection. Only an accepted connection resets the waiting time, so a
        // broker that refuses every time is asked less and less often. With lastSent_ at 0,
        // sending begins again at the lowest seq still stored, including messages the last
        // connection sent without an acknowledgement.
        if (connackRc_ == 0 && !connected_) {
            connected_ = true;
            link_.connected_ = true;
            backoff_s_ = 0;
            lastSent_ = 0;
            inFlight_.clear();
            qInfo().noquote() << QStringLiteral("fleet link: connected to %1:%2 as %3")
                                     .arg(settings_.host)
                                     .arg(settings_.port)
                                     .arg(settings_.clientId);
            emit link_.sigConnectionChanged(true);
            publishStatus(QStringLiteral("online"));
            sendPending();
        }
        if (rc != MOSQ_ERR_SUCCESS || lost_) {
            const QString why = rc == MOSQ_ERR_ERRNO ? QString::fromUtf8(strerror(errno))
                                                     : QString::fromUtf8(mosquitto_strerror(rc));
            failed(connected_ ? QStringLiteral("connection to %1:%2 lost: %3")
                                    .arg(settings_.host)
                                    .arg(settings_.port)
                                    .arg(why)
                              : QStringLiteral("cannot connect to %1:%2: %3")
                                    .arg(settings_.host)
                                    .arg(settings_.port)
                                    .arg(why));
        }
    }

    void failed(const QString& why)
    {
        // A failure is logged when it changes, and a lasting one at every 20th attempt.
        if (why != lastFailure_ || link_.attempts_ % 20 == 0)
            qWarning().noquote() << "fleet link:" << why << "- retrying";
        lastFailure_ = why;
        dropClient();
        scheduleRetry();
    }

    void scheduleRetry()
    {
        // Doubles from one second up to the limit: with retryMax_s at 60 the waits are 1, 2, 4, 8,
        // 16, 32, 60 and then 60 again.
        backoff_s_ = backoff_s_ == 0 ? 1 : std::min(backoff_s_ * 2, settings_.retryMax_s);
        retry_.start(backoff_s_ * 1000);
    }

    void dropClient()
    {
        // Has to come before the state is cleared: acknowledged messages still in the file would
        // be read and sent once more by the next connection.
        flushDelivered();
        poll_.stop();
        // The signal is sent only for a connection that stood, so failed attempts in a row do not
        // repeat it.
        if (connected_) {
            connected_ = false;
            link_.connected_ = false;
            emit link_.sigConnectionChanged(false);
        }
        inFlight_.clear();
        if (client_)
            mosquitto_destroy(client_);
        client_ = nullptr;
    }

    bool publishRaw(const QString& topic, const QByteArray& payload, bool retain, int* mid)
    {
        const int rc = mosquitto_publish(
            client_, mid, topic.toUtf8().constData(), payload.size(), payload.constData(), 1, retain);
        if (rc != MOSQ_ERR_SUCCESS)
            qWarning() << "fleet link: publish to" << topic << "failed:" << mosquitto_strerror(rc);
        return rc == MOSQ_ERR_SUCCESS;
    }

    // Queued messages go out in order, at most kInFlight unacknowledged; each
    // once per connection.
    void sendPending()
    {
        if (!client_ || !connected_)
            return;
        // Statuses occupy places too and are sent without asking for room, so the result can fall
        // below 0.
        const int room = kInFlight - static_cast<int>(inFlight_.size());
        if (room <= 0)
            return;
        // The queue's and the memory's messages, merged in the order of seq.
        QVector<FleetQueue::Message> next
            = queue_.isOpen() ? queue_.after(lastSent_, room) : QVector<FleetQueue::Message>();
        // The queue gave at most room messages, so up to 2 * room leaves memory at least as many.
        // The lowest seqs are then surely among them: with room for 5, up to 5 from the file and
        // the rest of 10 from memory are sorted and the first 5 kept.
        for (auto it = held_.upper_bound(lastSent_); it != held_.end() && next.size() < 2 * room; ++it)
            next.push_back({it->first, it->second.topic, it->second.payload});
        std::sort(next.begin(), next.end(),
            [](const FleetQueue::Message& a, const FleetQueue::Message& b) { return a.id < b.id; });
        if (next.size() > room)
            next.resize(room);
        for (const FleetQueue::Message& message : next) {
            QByteArray payload = message.payload;
            if (!payload.contains("\"seq\"")) {
                // Queued by an earlier version, which numbered at sending.
                QJsonObject body = QJsonDocument::fromJson(payload).object();
                body.insert(QStringLiteral("seq"), message.id);
                payload = compact(body);
            }
            // On a failed publish lastSent_ stays put, so the next call starts with this same
            // message and the order holds.
            int mid = 0;
            if (!publishRaw(message.topic, payload, false, &mid))
                return;
            inFlight_[mid] = {message.id, clock_.elapsed()};
            lastSent_ = message.id;
        }
    }

    // A message the disk did not take waits in memory, in order; the oldest
    // cycle gives way past the limit (or, with none, the oldest message).
    void hold(qint64 seq, const QString& topic, const QByteArray& payload, bool droppable)
    {
        // Marks the start of an episode: the log line and the signal come once, however many
        // messages follow, until troubleEnded() clears the flag.
        if (!storeTrouble_) {
            storeTrouble_ = true;
            lostInTrouble_ = 0;
            qWarning().noquote() << QStringLiteral(
                "fleet link: the queue file %1 does not take messages (%2); they wait in memory (at most %3) "
                "and go out as soon as the broker or the disk takes them")
                                        .arg(settings_.queueFile, queue_.lastError())
                                        .arg(FleetLink::kHeldLimit);
            emit link_.sigQueueTrouble(true, 0);
        }
        held_[seq] = {topic, payload, droppable};
        // Messages are added one at a time, so taking out one is enough. The map is sorted by seq,
        // so the first droppable entry is the oldest cycle; it can be the one just added when the
        // others are all events.
        if (static_cast<int>(held_.size()) > FleetLink::kHeldLimit) {
            auto victim
                = std::find_if(held_.begin(), held_.end(), [](const auto& h) { return h.second.droppable; });
            if (victim == held_.end())
                victim = held_.begin();
            // One in flight stays until its acknowledgement or the connection's end.
            held_.erase(victim);
            ++lostMessages_;
            ++lostInTrouble_;
            if (lostMessages_ == 1 || lostMessages_ % 1000 == 0)
                qWarning() << "fleet link:" << lostMessages_
                           << "messages lost so far (memory full, the disk refusing)";
        }
        // Retrying makes sense only with an open file; otherwise storeHeld() would just stop the
        // timer again.
        if (queue_.isOpen() && !storeRetry_.isActive())
            storeRetry_.start();
        updateCounts();
    }

    // The waiting messages go to the disk, oldest first, as soon as it takes them.
    void storeHeld()
    {
        if (held_.empty() || !queue_.isOpen()) {
            storeRetry_.stop();
            return;
        }
        while (!held_.empty()) {
            const auto first = held_.begin();
            // A refusal leaves this message and the later ones in memory and storeRetry_ running,
            // so the next try comes with its next tick or the next enqueue().
            if (!queue_.push(
                    first->first, first->second.topic, first->second.payload, first->second.droppable))
                return;
            // Erased only after the push has succeeded, so a message is not without a place in
            // between. If it is already in flight it is not sent again, since lastSent_ has passed
            // its seq.
            held_.erase(first);
        }
        storeRetry_.stop();
        if (storeTrouble_)
            troubleEnded();
        updateCounts();
    }

    void troubleEnded()
    {
        storeTrouble_ = false;
        qWarning().noquote() << QStringLiteral(
            "fleet link: the queue file %1 takes messages again; %2 were lost meanwhile")
                                    .arg(settings_.queueFile)
                                    .arg(lostInTrouble_);
        emit link_.sigQueueTrouble(false, lostInTrouble_);
        // Sends the new count of lost messages to the broker without waiting for the next
        // setStatus().
        publishStatus(QStringLiteral("online"));
    }

    void acknowledged(int mid)
    {
        if (mid == goodbyeMid_)
            goodbyeMid_ = 0;
        const auto found = inFlight_.find(mid);
        // The closing status is published past inFlight_, so its acknowledgement ends here.
        if (found == inFlight_.end())
            return;
        // Removed from the queue at the next poll, many in one transaction.
        if (found->second.seq != 0) {
            // Noted for the file as well as erased from memory, since a message sent from held_
            // may have moved to the disk before its acknowledgement. Deleting a seq the file does
            // not have changes nothing.
            delivered_.append(found->second.seq);
            held_.erase(found->second.seq);
        }
        inFlight_.erase(found);
        // The freed place is filled at once, without waiting for the next poll. The entry is
        // erased before, or it would still count against the room.
        sendPending();
    }

    void flushDelivered()
    {
        if (delivered_.isEmpty())
            return;
        if (queue_.isOpen())
            queue_.remove(delivered_);
        // Cleared even when the removal failed: those messages then stay in the file and go out
        // again after the next connect, so a receiver can see the same epoch and seq twice.
        delivered_.clear();
        updateCounts();
    }

    QByteArray statusPayload(const QString& state) const
    {
        // The caller's fields go in first, so the link's own values win where a name occurs in
        // both.
        QJsonObject status = status_;
        status.insert(QStringLiteral("machine"), settings_.clientId);
        status.insert(QStringLiteral("state"), state);
        status.insert(QStringLiteral("time"), QDateTime::currentDateTime().toString(Qt::ISODateWithMs));
        status.insert(QStringLiteral("queued"), queue_.size() + static_cast<int>(held_.size()));
        status.insert(QStringLiteral("droppedCycles"), queue_.dropped());
        status.insert(QStringLiteral("lostMessages"), lostMessages_);
        status.insert(QStringLiteral("heldInMemory"), static_cast<int>(held_.size()));
        status.insert(QStringLiteral("epoch"), epoch_);
        return compact(status);
    }

    void publishStatus(const QString& state)
    {
        if (!client_ || !connected_)
            return;
        int mid = 0;
        // Entered with seq 0, so it counts for the acknowledgement timeout but removes nothing
        // from the queue.
        if (publishRaw(settings_.topic(QStringLiteral("status")), statusPayload(state), true, &mid))
            inFlight_[mid] = {0, clock_.elapsed()};
    }

    void updateCounts()
    {
        // The counters are written one after another; a reader on another thread can see one
        // already new and the next still old.
        link_.queued_ = queue_.size() + static_cast<int>(held_.size());
        link_.held_ = static_cast<int>(held_.size());
        link_.lost_ = lostMessages_;
        if (queue_.dropped() != link_.dropped_)
            link_.dropped_ = queue_.dropped();
    }

    FleetLink& link_;
    FleetSettings settings_;
    FleetQueue queue_;
    QTimer poll_;
    QTimer retry_;
    QTimer storeRetry_;
    // Runs independently of the wall clock, so setting the time does not trip the acknowledgement
    // timeout.
    QElapsedTimer clock_ = startedClock();
    mosquitto* client_ = nullptr;
    bool connected_ = false;
    int connackRc_ = -1; // -1 no answer yet
    bool lost_ = false;
    int backoff_s_ = 0;
    QString lastFailure_;
    QJsonObject status_;
    // Highest seq published on this connection; sendPending() reads on from here.
    qint64 lastSent_ = 0;
    std::map<int, Sent> inFlight_; // message id of the client -> what was sent, and when
    std::map<qint64, Held> held_; // seq -> a message the disk did not take
    qint64 epoch_ = 0;
    bool storeTrouble_ = false;
    qint64 lostMessages_ = 0;
    // Counts one episode and restarts with the next, while lostMessages_ adds up over the whole
    // run.
    qint64 lostInTrouble_ = 0;
    QVector<qint64> delivered_; // acknowledged, still in the queue file
    int goodbyeMid_ = 0;
};

FleetLink::FleetLink(const FleetSettings& settings, QObject* parent)
    : QObject(parent)
    , settings_(settings)
{
    // The library has to be initialised before its first client is made, and once per process
    // however many links exist.
    static std::once_flag libraryReady;
    std::call_once(libraryReady, [] { mosquitto_lib_init(); });
}

FleetLink::~FleetLink()
{
    if (!thread_)
        return;
    // The timers and the database connection belong to the network thread, so the end and the
    // delete must run there. The blocking call waits for them, and posts queued earlier are
    // handled first. Destroying the link on the network thread itself would deadlock here.
    QMetaObject::invokeMethod(
        connection_,
        [this] {
            connection_->end();
            delete connection_;
        },
        Qt::BlockingQueuedConnection);
    // A QThread must not be deleted while it runs, hence the wait between quit() and delete.
    thread_->quit();
    thread_->wait();
    delete thread_;
}

bool FleetLink::start()
{
    if (thread_)
        return true;
    if (const QString problem = settings_.problem(); !problem.isEmpty()) {
        qWarning().noquote() << "fleet link stays off:" << problem;
        return false;
    }
    qInfo().noquote() << QStringLiteral("fleet link: reporting to %1:%2%3 under %4")
                             .arg(settings_.host)
                             .arg(settings_.port)
                             .arg(settings_.tls ? QStringLiteral(" (TLS)") : QString())
                             .arg(settings_.topic(QStringLiteral("#")));
    thread_ = new QThread;
    thread_->setObjectName(QStringLiteral("fleet link"));
    // No parent, because a QObject with a parent cannot be moved to another thread.
    connection_ = new FleetConnection(*this, settings_);
    connection_->moveToThread(thread_);
    thread_->start();
    // Queued so that the queue file is opened on the network thread: a QSqlDatabase connection may
    // be used only by the thread that created it.
    QMetaObject::invokeMethod(
        connection_, [this] { connection_->begin(); }, Qt::QueuedConnection);
    return true;
}

void FleetLink::post(const QString& leaf, const QJsonObject& body, Kind kind)
{
    // Until start() has succeeded there is nowhere to keep a message, and it is discarded.
    if (!connection_)
        return;
    // Copied so that the lambda holds the receiver and not this link.
    FleetConnection* connection = connection_;
    QMetaObject::invokeMethod(
        connection, [connection, leaf, body, kind] { connection->enqueue(leaf, body, kind == Kind::Cycle); },
        Qt::QueuedConnection);
}

void FleetLink::setStatus(const QJsonObject& status)
{
    if (!connection_)
        return;
    FleetConnection* connection = connection_;
    QMetaObject::invokeMethod(
        connection, [connection, status] { connection->setStatus(status); }, Qt::QueuedConnection);
}
