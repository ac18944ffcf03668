/*
 * Integration tests for smaller service-client pieces: the start-up configuration request and its
 * store-review flag, the download-address lookup with its retries, the reachability monitor, and
 * the transport-failure observer. The fixture builds a fresh Wiring against the shared service for
 * each test. TearDown clears fault rules and resets the service's config control, so cases do not
 * leak into one another. Request counts come from the request log the service writes.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include "Account/RVClient.h"
#include "Account/RealMusicPath.h"
#include "Account/StartupConfiguration.h"
#include "App/Wiring/Wiring.h"
#include "Common/RVConfig.h"
#include "Platform/ReachabilityMonitor.h"
#include "ServiceConfig.h"
#include "ServiceTest.h"

namespace {

class ServiceClient : public ::testing::Test {
protected:
    void SetUp() override {
        // m_config is borrowed from the wiring and stays valid only while m_wiring lives.
        m_wiring = std::make_unique<Wiring>(optionsForService(m_dir.path(), service().baseUrl()));
        m_config = &m_wiring->config();
    }
    void TearDown() override {
        clearFaults();
        // Restores the service's default answer, since the store-review cases change it through
        // the same control endpoint.
        Http::post(url(QStringLiteral("__control/config")),
                   R"({"appStoreReview":false,"omitAppstore":false})", "application/json");
    }

    // Runs the start-up request; returns how often `arrived` ran.
    int askConfiguration() {
        int arrived = 0;
        StartupConfiguration::request(*m_config, client(), keys().configKey,
                                      [&arrived] { ++arrived; });
        // The wait's result is ignored; a request that never calls back shows up as a return value
        // of 0.
        waitUntil([&arrived] { return arrived > 0; }, 3000);
        QTest::qWait(50);  // a window in which a second call would show
        return arrived;
    }

    RVClient& client() { return m_wiring->client(); }

    QTemporaryDir m_dir;
    std::unique_ptr<Wiring> m_wiring;
    RVConfig* m_config = nullptr;
};

// Counts occurrences of "antivesk.s?mid=<id>&" in the service's request log. The trailing "&"
// keeps 100202 from also matching an id such as 1002021.
int addressQueriesFor(qint64 musicId) {
    QFile log(service().dataDirectory() + QStringLiteral("/data/requests.jsonl"));
    log.open(QIODevice::ReadOnly);
    return int(log.readAll().count(QStringLiteral("antivesk.s?mid=%1&").arg(musicId).toUtf8()));
}

}  // namespace

// Each case sets what the service answers and, optionally, corrupts one answer at a given layer.
// It then checks that the flag follows a readable answer and stays at its prior value when the
// answer cannot be decoded. In every case the completion callback runs exactly once.
TEST_F(ServiceClient, StartupConfigurationSetsStoreReviewOrLeavesIt) {
    struct Case {
        const char* control;
        const char* fault;  // malformed layer, or nullptr
        bool before;
        bool expected;
    };
    const Case cases[] = {
        {R"({"appStoreReview":true})", nullptr, false, true},
        {R"({"appStoreReview":false})", nullptr, true, false},
        {R"({"appStoreReview":true,"omitAppstore":true})", nullptr, true,
         false},  // no "appstore": false
        {R"({"appStoreReview":true,"omitAppstore":false})", "base64", false,
         false},  // undecodable: unchanged
        {R"({"appStoreReview":true})", "cipher", true, true},
        {R"({"appStoreReview":true})", "json", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.control) + " " + (c.fault ? c.fault : ""));
        Http::post(url(QStringLiteral("__control/config")), c.control, "application/json");
        // The fault has count 1, so only this case's single configuration request is corrupted.
        if (c.fault) addFault({{"path", "mobi.s"}, {"malformed", c.fault}, {"count", 1}});
        m_config->isAppStoreReview().set(c.before);
        EXPECT_EQ(askConfiguration(), 1);
        EXPECT_EQ(m_config->isAppStoreReview().get(), c.expected);
    }
    // A failed request must still call back once and leave the flag untouched.
    addFault({{"path", "mobi.s"}, {"status", 503}, {"count", 1}});
    m_config->isAppStoreReview().set(false);
    EXPECT_EQ(askConfiguration(), 1);  // a failure still lets start-up go on
    EXPECT_FALSE(m_config->isAppStoreReview().get());
}

TEST_F(ServiceClient, DownloadAddressIsRetriedTwiceThenGivenUp) {
    std::optional<DownloadAddress> result;
    bool done = false;
    const QString host = m_config->serviceHost(QStringLiteral("downloadhost"));
    // The first lookup shows the normal mapping from music id 100201 to files/albums/1002/01.flac,
    // including the catalogue file's byte size.
    requestRealMusicPath(client(), host,
                         downloadAddressQuery(100201, QStringLiteral("0.1.0"), QString()),
                         [&](const std::optional<DownloadAddress>& address) {
                             result = address;
                             done = true;
                         });
    ASSERT_TRUE(waitUntil([&] { return done; }, 3000));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->url, url(QStringLiteral("files/albums/1002/01.flac")));
    EXPECT_EQ(result->sizeBytes, QFileInfo(albumFile(QStringLiteral("1002/01.flac"))).size());

    // With no count, every address answer is malformed JSON, so each retry fails too.
    addFault({{"path", "antivesk.s"}, {"malformed", "json"}});
    done = false;
    QElapsedTimer clock;
    clock.start();
    // The log is shared across the whole run, so only the queries added after this baseline are
    // counted.
    const int before = addressQueriesFor(100202);
    requestRealMusicPath(client(), host,
                         downloadAddressQuery(100202, QStringLiteral("0.1.0"), QString()),
                         [&](const std::optional<DownloadAddress>& address) {
                             result = address;
                             done = true;
                         });
    ASSERT_TRUE(waitUntil([&] { return done; }, 3000));
    EXPECT_FALSE(result);
    EXPECT_GE(clock.elapsed(), 200);  // two waits of 100 ms
    // The request log is written after the answer.
    EXPECT_TRUE(waitUntil([&] { return addressQueriesFor(100202) - before >= 3; }, 2000));
    // Three queries means the first try plus two retries, and no fourth attempt.
    EXPECT_EQ(addressQueriesFor(100202) - before, 3);
}

// A local TCP server is started, closed and reopened on the same port. The exact callback counts
// of 1, 2 and 3 require one callback per change of state rather than one per probe.
TEST(Reachability, FollowsTheHostGoingAndComing) {
    QTcpServer host;
    ASSERT_TRUE(host.listen(QHostAddress::LocalHost));
    const quint16 port = host.serverPort();
    std::vector<bool> states;
    ReachabilityMonitor monitor(
        QStringLiteral("127.0.0.1"), port, [&](bool reachable) { states.push_back(reachable); },
        200);
    monitor.start();
    ASSERT_TRUE(waitUntil([&] { return states.size() == std::size_t(1); }, 3000));
    EXPECT_TRUE(states.back());
    host.close();
    ASSERT_TRUE(waitUntil([&] { return states.size() == std::size_t(2); }, 3000));
    EXPECT_FALSE(states.back());
    // Listening again on the same port lets the monitor's next probe reach the address it was
    // given.
    ASSERT_TRUE(host.listen(QHostAddress::LocalHost, port));
    ASSERT_TRUE(waitUntil([&] { return states.size() == std::size_t(3); }, 3000));
    EXPECT_TRUE(states.back());
}

TEST(ServiceClientTransport, ARequestThatDoesNotReachTheServiceAsksForAProbe) {
    RVClient client;
    int probes = 0;
    client.setTransportFailureObserver([&probes] { ++probes; });
    bool failed = false;
    // Nothing listens on loopback port 1, so the connection itself fails and the observer must be
    // called.
    client.GET(
        QStringLiteral("http://127.0.0.1:1/mobi.s"), [](const QByteArray&) {},
        [&failed](const QString&) { failed = true; });
    ASSERT_TRUE(waitUntil([&] { return failed; }, 5000));
    EXPECT_EQ(probes, 1);

    failed = false;  // an answer, even a refusal, is no transport failure
    // The service answers an unknown path with an error status. That reaches the failure callback
    // but must not trigger another probe request.
    client.GET(
        url(QStringLiteral("no-such-endpoint")), [](const QByteArray&) {},
        [&failed](const QString&) { failed = true; });
    ASSERT_TRUE(waitUntil([&] { return failed; }, 5000));
    EXPECT_EQ(probes, 1);
}
