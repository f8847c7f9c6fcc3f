#pragma once

#include "fleet/FleetSettings.h"

#include <QJsonObject>
#include <QObject>

#include <atomic>
#include <memory>

class QThread;
class FleetConnection;

// The monitor's link to the plant's MQTT broker (libmosquitto, QoS 1). Messages
// go first into the disk queue (FleetQueue) and then to the broker in order, so
// nothing is lost while the broker is away; the link reconnects on its own,
// waiting longer after every failed attempt (up to retryMax_s). A message the
// disk does not take (full, or the file unusable) waits in memory, in its
// place in the order, and goes to the disk or the broker as soon as either
// takes it; past kHeldLimit the oldest cycle (or else the oldest message)
// gives way and is counted lost. A publish not acknowledged within
// ackTimeout_s counts as a lost connection. The retained status topic carries
// the last status given, and the broker's last will turns it to "offline" when
// the monitor dies.
//
// The link only reports: it has no way to change an output, a parameter or a region.
//
// Threads: constructed, started and destroyed on the GUI thread; post() and
// setStatus() may be called from any thread and return at once (a queued call
// to the link's own network thread, which alone touches the queue and the
// client). The counters below are atomics written by the network thread.
class FleetLink : public QObject {
    Q_OBJECT
public:
    enum class Kind {
        Cycle, // may be dropped from a full queue, oldest first
        Event, // never dropped
    };

    static constexpr int kHeldLimit = 10000; // messages waiting in memory

    explicit FleetLink(const FleetSettings& settings, QObject* parent = nullptr);
    // Publishes the status as "offline" when connected, disconnects, stops the thread.
    ~FleetLink() override;

    // Opens the queue and connects; false when the settings cannot be used (logged).
    bool start();

    // One message to "<prefix>/<clientId>/<leaf>"; the link adds "seq".
    void post(const QString& leaf, const QJsonObject& body, Kind kind);
    // The retained status; the link adds "state" ("online") and the queue's counts.
    void setStatus(const QJsonObject& status);

    const FleetSettings& settings() const { return settings_; }
    bool connected() const { return connected_; }
    int queued() const { return queued_; }
    qint64 dropped() const { return dropped_; }
    qint64 lost() const { return lost_; } // numbered and never to be sent
    int held() const { return held_; } // waiting in memory for the disk
    int connectionAttempts() const { return attempts_; }

signals:
    // Emitted on the network thread; connect queued.
    void sigConnectionChanged(bool connected);
    // The disk stopped taking messages (started) or takes them again; `lost`:
    // messages lost during the episode. Emitted on the network thread, once
    // per change; connect queued.
    void sigQueueTrouble(bool started, qint64 lost);

private:
    friend class FleetConnection;
    FleetSettings settings_;
    QThread* thread_ = nullptr;
    FleetConnection* connection_ = nullptr; // lives on thread_
    std::atomic<bool> connected_{false};
    std::atomic<int> queued_{0};
    std::atomic<qint64> dropped_{0};
    std::atomic<qint64> lost_{0};
    std::atomic<int> held_{0};
    std::atomic<int> attempts_{0};
};
