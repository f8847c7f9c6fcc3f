// The disk queue of the fleet link, on a real SQLite file.
#include "fleet/FleetQueue.h"
#include "tests/support/PropertySeeds.h"

#include <QFile>
#include <QStringList>

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <iostream>
#include <memory>
#include <random>

namespace {

// Keeps the order of the messages, so that comparing two lists checks the order as well as the
// content.
QStringList topicsOf(const QVector<FleetQueue::Message>& messages)
{
    QStringList topics;
    for (const FleetQueue::Message& message : messages)
        topics << message.topic;
    return topics;
}

TEST(FleetQueue, FullQueueDropsTheOldestCycleMessagesAndNeverAnEvent)
{
    struct Case {
        const char* name;
        std::vector<std::pair<QString, bool>> pushes; // topic, droppable
        QStringList kept;
        qint64 dropped;
    };
    // The limit is 3 in each case. In the second one a1, c1 and c2 fill the queue; c3 then pushes
    // out c1 and c4 pushes out c2, which leaves a1, c3, c4 and a drop count of 2.
    const std::vector<Case> cases = {
        {"cycles only: the oldest make room", {{"c1", true}, {"c2", true}, {"c3", true}, {"c4", true}},
            {"c2", "c3", "c4"}, 1},
        {"an old alarm stays, the cycles after it go",
            {{"a1", false}, {"c1", true}, {"c2", true}, {"c3", true}, {"c4", true}}, {"a1", "c3", "c4"}, 2},
        {"only events: the queue outgrows its limit",
            {{"a1", false}, {"a2", false}, {"a3", false}, {"a4", false}}, {"a1", "a2", "a3", "a4"}, 0},
        {"an event at the limit pushes a cycle out",
            {{"c1", true}, {"a1", false}, {"a2", false}, {"a3", false}}, {"a1", "a2", "a3"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The position in the table names the file, so no case finds messages left by another. It
        // works only because c is a reference into the vector.
        const QString file = QStringLiteral("%1.db").arg(&c - cases.data());
        FleetQueue queue(file, 3);
        ASSERT_TRUE(queue.open());
        for (const auto& [topic, droppable] : c.pushes)
            EXPECT_GT(queue.push(topic, "{}", droppable), 0);
        EXPECT_EQ(topicsOf(queue.after(0, 100)), c.kept);
        EXPECT_EQ(queue.size(), c.kept.size());
        EXPECT_EQ(queue.dropped(), c.dropped);
    }
}

TEST(FleetQueue, WaitingMessagesAndTheDropCountSurviveARestartInOrder)
{
    qint64 lastId = 0;
    {
        FleetQueue queue("fleet.db", 3);
        ASSERT_TRUE(queue.open());
        // With a limit of 3 the fourth push, a1, drops c1. After c2 is removed below, c3 and a1
        // remain, with one drop counted.
        for (const char* topic : {"c1", "c2", "c3", "a1"})
            lastId = queue.push(topic, QByteArray("{\"t\":\"") + topic + "\"}", topic[0] == 'c');
        // after() only reads. A message leaves the queue through remove() with its id, so one that
        // was sent but not confirmed is still there after a restart.
        const auto sent = queue.after(0, 1);
        ASSERT_EQ(sent.size(), 1);
        EXPECT_TRUE(queue.remove(sent[0].id)); // the broker had c2
    }
    FleetQueue queue("fleet.db", 3);
    ASSERT_TRUE(queue.open());
    EXPECT_EQ(queue.size(), 2);
    EXPECT_EQ(queue.dropped(), 1);
    const auto left = queue.after(0, 10);
    EXPECT_EQ(topicsOf(left), QStringList({"c3", "a1"}));
    EXPECT_EQ(left.back().payload, QByteArray("{\"t\":\"a1\"}"));
    // Numbers keep rising after a restart: receivers can tell old from new.
    EXPECT_GT(queue.push("c4", "{}", true), lastId);
}

TEST(FleetQueue, AnUnwritableFileIsReportedNotTakenForStored)
{
    FleetQueue queue("no/such/folder/fleet.db", 10);
    EXPECT_FALSE(queue.open());
    // 0 marks a push that was not stored; a stored message gets a number above 0.
    EXPECT_EQ(queue.push("c1", "{}", true), 0);
    EXPECT_EQ(queue.size(), 0);
}

// A receiver drops repeats by machine, epoch and seq: the epoch stays while the
// numbering goes on, and changes when numbers could be given again (a new
// file) or may have been given to messages the disk never took (a run that did
// not end in order).
TEST(FleetQueue, TheEpochChangesWhenNumbersCouldRepeat)
{
    qint64 first = 0;
    qint64 lastSeq = 0;
    {
        FleetQueue queue("fleet.db", 10);
        ASSERT_TRUE(queue.open());
        first = queue.epoch();
        EXPECT_GT(first, 0);
        lastSeq = queue.push("c1", "{}", true);
        EXPECT_EQ(lastSeq, 1);
    }
    {
        FleetQueue queue("fleet.db", 10);
        ASSERT_TRUE(queue.open());
        EXPECT_EQ(queue.epoch(), first) << "ended in order: the numbering goes on";
        EXPECT_EQ(queue.takeSeq(), lastSeq + 1) << "a number given and never stored is not given again";
    }
    // Killed: the child opens the queue and dies without closing it.
    const pid_t child = fork();
    // _exit ends the child without running destructors, so the queue is never closed in order. The
    // exit code tells the parent whether opening and storing worked. The parent has no queue open
    // at the fork, as an SQLite connection must not be carried into a child process.
    if (child == 0) {
        FleetQueue queue("fleet.db", 10);
        _exit(queue.open() && queue.push("c2", "{}", true) > 0 ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    qint64 afterKill = 0;
    {
        FleetQueue queue("fleet.db", 10);
        ASSERT_TRUE(queue.open());
        afterKill = queue.epoch();
        EXPECT_GT(afterKill, first);
        // Number lastSeq + 1 was taken in the second run without being stored, and the child has
        // used a further one since.
        EXPECT_GT(queue.takeSeq(), lastSeq + 1);
    }
    // SQLite keeps its write-ahead log and shared memory in these side files. They must go with
    // the database, as the new one is meant to start from nothing.
    for (const char* file : {"fleet.db", "fleet.db-wal", "fleet.db-shm"})
        QFile::remove(file);
    FleetQueue fresh("fleet.db", 10);
    ASSERT_TRUE(fresh.open());
    EXPECT_EQ(fresh.push("c1", "{}", true), 1) << "a new file numbers from 1 again";
    EXPECT_NE(fresh.epoch(), afterKill);
    EXPECT_NE(fresh.epoch(), first);
}

// Random pushes, acknowledgements and restarts against a model of the queue:
// the order, the limit and what was dropped must match at every step.
TEST(FleetQueue, RandomTrafficMatchesTheModelOfOrderLimitAndDrops)
{
    const testsupport::SeedBatch batch = testsupport::seedBatch(10);
    std::cout << "seed base " << batch.base << (batch.fresh ? " (fresh)" : " (given)") << std::endl;
    for (int run = 0; run < batch.runs; ++run) {
        const uint32_t seed = batch.seed(run);
        // A failure prints the seed together with the settings that repeat just this run.
        SCOPED_TRACE(testing::Message() << "MM_PROPERTY_SEED=" << seed << " MM_PROPERTY_RUNS=1");
        std::mt19937 random(seed);
        // The small limits make the queue overflow often within the 120 steps.
        const int limit = std::uniform_int_distribution<int>(2, 12)(random);
        const QString file = QStringLiteral("random%1.db").arg(run);
        auto queue = std::make_unique<FleetQueue>(file, limit);
        ASSERT_TRUE(queue->open());
        struct Entry {
            QString topic;
            bool droppable;
        };
        std::deque<Entry> model;
        qint64 dropped = 0;
        for (int step = 0; step < 120; ++step) {
            // Of the ten values 0 to 4 push a cycle message, 5 and 6 an event, 7 and 8
            // acknowledge, and 9 restarts the queue.
            const int action = std::uniform_int_distribution<int>(0, 9)(random);
            if (action < 7) {
                const bool droppable = action < 5;
                const Entry entry{QStringLiteral("%1%2").arg(droppable ? 'c' : 'a').arg(step), droppable};
                // The model's rule: at the limit the oldest droppable entry goes, and if there is
                // none the queue grows. Each push removes one entry at most, so a queue that
                // events have made too long shrinks only through acknowledgements.
                if (static_cast<int>(model.size()) >= limit) {
                    const auto oldest = std::find_if(
                        model.begin(), model.end(), [](const Entry& e) { return e.droppable; });
                    if (oldest != model.end()) {
                        model.erase(oldest);
                        ++dropped;
                    }
                }
                model.push_back(entry);
                ASSERT_GT(queue->push(entry.topic, "{}", droppable), 0);
            } else if (action < 9) {
                const int acknowledged = std::uniform_int_distribution<int>(0, 3)(random);
                // Takes up to three messages from the front, possibly none. The model drops its
                // front entry for each, which fits only while both have the same order.
                for (const FleetQueue::Message& message : queue->after(0, acknowledged)) {
                    ASSERT_TRUE(queue->remove(message.id));
                    model.pop_front();
                }
            } else {
                // Closes the old queue first; otherwise the new one would be created on the file
                // while the old one still had it open.
                queue.reset();
                queue = std::make_unique<FleetQueue>(file, limit);
                ASSERT_TRUE(queue->open());
            }
            QStringList expected;
            for (const Entry& entry : model)
                expected << entry.topic;
            ASSERT_EQ(
                topicsOf(queue->after(0, 1000)).join(' ').toStdString(), expected.join(' ').toStdString())
                << "step " << step;
            ASSERT_EQ(queue->size(), model.size());
            // The count is compared after restarts too, and the model does not reset it there, so
            // it must be kept in the file.
            ASSERT_EQ(queue->dropped(), dropped);
        }
    }
}

} // namespace
