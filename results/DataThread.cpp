#include "results/DataThread.h"

#include <QDebug>

dataThread::dataThread(QObject* parent)
    : QThread(parent)
{
    setObjectName(QStringLiteral("dataThread"));
    // Said on the GUI thread once the search has left this thread, so a
    // receiver may start the next search at once.
    connect(this, &QThread::finished, this, &dataThread::searchDone);
}

dataThread::~dataThread()
{
    stop_ = true;
    wait();
}

bool dataThread::startSearch(Kind kind, Job job)
{
    if (busy_)
        return false;
    kind_ = kind;
    job_ = std::move(job);
    stop_ = false;
    busy_ = true;
    start(QThread::LowPriority);
    return true;
}

void dataThread::run()
{
    if (job_)
        job_(stop_);
}

void dataThread::searchDone()
{
    job_ = nullptr;
    busy_ = false;
    if (kind_ == Results)
        emit readResFinished();
    else
        emit readTempFinished();
}

dataThread& dataThread::of(QObject& owner)
{
    if (auto* worker = owner.findChild<dataThread*>(QString(), Qt::FindDirectChildrenOnly))
        return *worker;
    return *new dataThread(&owner);
}
