// The disk queue of the fleet link, on a real SQLite file.
#include "fleet/FleetQueue.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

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
        for (const char* topic : {"c1", "c2", "c3", "a1"})
            lastId = queue.push(topic, QByteArray("{\"t\":\"") + topic + "\"}", topic[0] == 'c');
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
    EXPECT_EQ(queue.push("c1", "{}", true), 0);
    EXPECT_EQ(queue.size(), 0);
}

} // namespace
