#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPointer>

#include <vector>

#include "Platform/OperationQueue.h"

namespace {

// An operation that runs until the test tells it to finish, and logs what happened.
class Job : public Operation {
public:
    Job(int id, std::vector<int>& started, std::vector<int>& stopAsked)
        : m_id(id), m_started(started), m_stopAsked(stopAsked) {}
    void done() { finish(); }

protected:
    void run() override { m_started.push_back(m_id); }
    void stopRequested() override {
        m_stopAsked.push_back(m_id);
        finish();
    }

private:
    int m_id;
    std::vector<int>& m_started;
    std::vector<int>& m_stopAsked;
};

class Queue : public ::testing::Test {
protected:
    Job* add(int id) {
        auto job = std::make_unique<Job>(id, m_started, m_stopAsked);
        Job* raw = job.get();
        m_queue.addOperation(std::move(job));
        return raw;
    }
    // Runs what the queue scheduled, and the deletions it asked for.
    static void settle() {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    std::vector<int> m_started;
    std::vector<int> m_stopAsked;
    OperationQueue m_queue{2};
};

}  // namespace

TEST_F(Queue, RunsInOrderWithinTheLimitAndStartsTheNextWhenOneFinishes) {
    Job* first = add(1);
    add(2);
    add(3);
    EXPECT_TRUE(m_started.empty());  // never inside the call that added it
    settle();
    EXPECT_EQ(m_started, (std::vector<int>{1, 2}));
    EXPECT_EQ(m_queue.executingCount(), 2);

    QPointer<Job> finished(first);
    first->done();
    settle();
    EXPECT_EQ(m_started, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(m_queue.operations().size(), 2);
    EXPECT_TRUE(finished.isNull());  // the queue deleted it

    m_queue.setMaxConcurrentOperationCount(1);  // a lower limit lets the running ones go on
    add(4);
    settle();
    EXPECT_EQ(m_started.size(), 3U);
    m_queue.setMaxConcurrentOperationCount(3);
    settle();
    EXPECT_EQ(m_started, (std::vector<int>{1, 2, 3, 4}));
}

TEST_F(Queue, SuspendedItStartsNothingUntilResumed) {
    m_queue.setSuspended(true);
    add(1);
    add(2);
    settle();
    EXPECT_TRUE(m_started.empty());
    m_queue.setSuspended(false);
    settle();
    EXPECT_EQ(m_started, (std::vector<int>{1, 2}));
}

TEST_F(Queue, CancelFinishesAWaitingOperationUnstartedAndAsksARunningOneToStop) {
    Job* running = add(1);
    add(2);
    Job* waiting = add(3);
    settle();
    waiting->cancel();
    settle();
    EXPECT_EQ(m_queue.operations().size(), 2);  // it finished without starting

    running->cancel();
    settle();
    EXPECT_EQ(m_stopAsked, (std::vector<int>{1}));
    EXPECT_EQ(m_started, (std::vector<int>{1, 2}));

    add(4);
    add(5);
    m_queue.setSuspended(true);
    m_queue.cancelAllOperations();  // waiting ones finish even while suspended
    settle();
    EXPECT_TRUE(m_queue.operations().isEmpty());
    EXPECT_EQ(m_started, (std::vector<int>{1, 2}));
    EXPECT_EQ(m_stopAsked, (std::vector<int>{1, 2}));
}
