/*
 * Checks a NotificationCenter that hands a QVariantMap to observers added by name, for as long as
 * the returned token lives, and the helpers runOnMain and runOnMainAndWait. Cross-thread tests
 * start a worker QThread, run the Qt event loop until a callback calls exit, then wait for the
 * worker; a QCoreApplication must exist.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include "Platform/MainThread.h"
#include "Platform/NotificationCenter.h"

TEST(NotificationCenter, DeliversByNameUntilTheTokenEnds) {
    NotificationCenter center;
    int downloads = 0;
    QVariantMap received;
    {
        auto token = center.addObserver(RVAddDownloadNotification, [&](const QVariantMap& info) {
            ++downloads;
            received = info;
        });
        // Delivered with its map; the post under another name that follows reaches no observer
        // here.
        center.post(RVAddDownloadNotification, {{QStringLiteral("id"), 7}});
        center.post(RVDeleteDownloadNotification);
    }
    // The token's scope has ended, so this post is not delivered and the count stays 1.
    center.post(RVAddDownloadNotification);
    EXPECT_EQ(downloads, 1);
    EXPECT_EQ(received.value(QStringLiteral("id")).toInt(), 7);

    // Assigning over a token, or emptying it, ends its observation too.
    int first = 0;
    int second = 0;
    auto token =
        center.addObserver(RVAddDownloadNotification, [&](const QVariantMap&) { ++first; });
    // Replacing the token ends the first observation before any post, so first stays 0.
    token = center.addObserver(RVAddDownloadNotification, [&](const QVariantMap&) { ++second; });
    center.post(RVAddDownloadNotification);
    // An empty token ends the second observation, so the next post reaches no one.
    token = {};
    center.post(RVAddDownloadNotification);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
}

TEST(NotificationCenter, PostsFromOtherThreadsArriveOnTheMainThread) {
    NotificationCenter center;
    QThread* deliveredOn = nullptr;
    auto token = center.addObserver(RVDownloadFinishNotification, [&](const QVariantMap&) {
        deliveredOn = QThread::currentThread();
        QCoreApplication::exit(0);
    });
    // The post from the worker must reach the observer on the main thread, where its exit ends
    // exec.
    std::unique_ptr<QThread> worker(
        QThread::create([&] { center.post(RVDownloadFinishNotification); }));
    worker->start();
    QCoreApplication::exec();
    worker->wait();
    EXPECT_EQ(deliveredOn, QCoreApplication::instance()->thread());
}

TEST(MainThread, RunOnMainAndWaitRunsOnTheMainThreadAndBlocks) {
    bool ran = false;
    QThread* ranOn = nullptr;
    std::unique_ptr<QThread> worker(QThread::create([&] {
        runOnMainAndWait([&] { ranOn = QThread::currentThread(); });
        // Computed after the call returns, so true means runOnMainAndWait waited for the callable.
        ran = ranOn != nullptr;  // set before runOnMainAndWait returned
        // Exit is asked for on the main thread, whose event loop exec is running.
        runOnMain([] { QCoreApplication::exit(0); });
    }));
    worker->start();
    QCoreApplication::exec();
    worker->wait();
    EXPECT_TRUE(ran);
    EXPECT_EQ(ranOn, QCoreApplication::instance()->thread());

    bool direct = false;
    // From the main thread the callable has run by the time the call returns, with no event loop
    // running.
    runOnMainAndWait([&] { direct = true; });
    EXPECT_TRUE(direct);
}
