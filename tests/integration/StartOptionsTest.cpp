#include <gtest/gtest.h>

#include <QUrl>

#include "ServiceTest.h"

// The transfer faults given as start options apply to every FLAC transfer;
// --drop-after only to the first transfer of each file.
TEST(StartOptions, DropThrottleAndLatencyApplyToTransfers) {
    ServiceProcess paced;
    QString error;
    ASSERT_TRUE(paced.start(
        {QStringLiteral("--drop-after"), QStringLiteral("1000"), QStringLiteral("--throttle"),
         QStringLiteral("400000"), QStringLiteral("--latency-ms"), QStringLiteral("150")},
        &error))
        << error.toStdString();
    const QString file = paced.baseUrl() + QStringLiteral("files/albums/1001/01.flac");

    const HttpResult first = Http::get(file);
    EXPECT_NE(first.error, QNetworkReply::NoError);
    EXPECT_LE(first.body.size(), 1000);

    const HttpResult second = Http::get(file);
    ASSERT_EQ(second.error, QNetworkReply::NoError);
    const qint64 size = second.body.size();
    EXPECT_EQ(second.header("Content-Length").toLongLong(), size);
    // This is a lower bound with a margin: 150 ms of latency plus half the time the formula gives
    // for the throttle. For example, a 400,000-byte body gives 400000 * 1000 / 400000 / 2 = 500
    // ms, so the check needs at least 650 ms.
    EXPECT_GE(second.elapsedMs,
              150 + size * 1000 / 400000 / 2);  // unthrottled it would take ~150 ms

    const HttpResult page = Http::get(paced.baseUrl() + QStringLiteral("vesk/cal.html"));
    EXPECT_EQ(page.status, 200);
    EXPECT_GE(page.elapsedMs, 150);
}

TEST(StartOptions, ASecondServiceCannotShareThePort) {
    ServiceProcess second;
    QString error;
    // The port comes from the shared service's base URL, so the new process must collide with a
    // listener that is already up.
    const QString port = QString::number(QUrl(service().baseUrl()).port());
    EXPECT_FALSE(second.start({QStringLiteral("--port"), port}, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("cannot listen"))) << error.toStdString();
}
