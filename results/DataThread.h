#pragma once

#include <QThread>

#include <atomic>
#include <functional>

// The search worker: runs one search at a time (the statistics search or the
// temperature search) off the GUI thread, which runs the interlock loop and must
// never wait for a month of result files. When the search is done it says so
// with readResFinished() or readTempFinished(), emitted on the GUI thread after
// the search has left the worker; receivers read the search's results only then.
//
// Everything but the job is called on the GUI thread; the job runs on this
// thread and must check `stop` now and then (the destructor sets it).
class dataThread : public QThread {
    Q_OBJECT
public:
    enum Kind { Results, Temperatures };
    using Job = std::function<void(const std::atomic<bool>& stop)>;

    explicit dataThread(QObject* parent = nullptr);
    ~dataThread() override;

    // False while a search still runs: the caller tells the operator to wait.
    bool startSearch(Kind kind, Job job);
    bool busy() const { return busy_; }

    // The worker of `owner` (the process-wide result store), made on first use,
    // so the statistics dialog and the temperature chart share one.
    static dataThread& of(QObject& owner);

signals:
    void readResFinished();
    void readTempFinished();

protected:
    void run() override;

private:
    void searchDone();

    Kind kind_ = Results;
    Job job_;
    bool busy_ = false; // GUI thread
    std::atomic<bool> stop_{false};
};
