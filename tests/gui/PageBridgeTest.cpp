// The service's pages in the project's web engine, with a stub host object
// that records every command: play, cache and page-jump messages, the
// playing-track highlight (which moves nothing in its row), and pages opened
// without any host object.

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

#include "Common/OnlineItemInfo.h"
#include "Http.h"
#include "ServiceProcess.h"
#include "Strings/Additions.h"

ServiceProcess& service();

namespace {

// Host object for the pages. callrvmusic records every command in calls and answers getuser,
// getplayid and getplaystatus with fixed query strings, so a page sees a signed-in user with track
// 100102 playing. Any other command returns undefined.
const char kStubHost[] = R"(
window.external = {
  calls: [],
  callrvmusic: function (command) {
    this.calls.push(command);
    if (command === 'getuser') return 'uid=10001&name=demo&pwd=x&sid=123456789&nickname=Demo&showname=Demo&logo=';
    if (command === 'getplayid') return 'id=100102';
    if (command === 'getplaystatus') return 'status=play';
    return undefined;
  }
};)";

// Each test gets a fresh page in the fixture's profile. The helpers block on nested event loops,
// so asynchronous loads and script results can be checked in sequence.
class PageBridge : public ::testing::Test {
protected:
    void SetUp() override { m_page = std::make_unique<QWebEnginePage>(&m_profile); }

    // Must be called before load. The script runs at document creation in the main world, so
    // window.external exists when the page's own scripts first look for it.
    void installStubHost() {
        QWebEngineScript script;
        script.setName(QStringLiteral("stub-host"));
        script.setInjectionPoint(QWebEngineScript::DocumentCreation);
        script.setWorldId(QWebEngineScript::MainWorld);
        script.setSourceCode(QString::fromLatin1(kStubHost));
        m_page->scripts().insert(script);
    }

    // Returns the loadFinished result. It returns false if 30 seconds pass without that signal,
    // because the timer quits the loop without setting ok.
    bool load(const QString& path) {
        QEventLoop loop;
        bool ok = false;
        QObject::connect(m_page.get(), &QWebEnginePage::loadFinished, &loop, [&](bool finished) {
            ok = finished;
            loop.quit();
        });
        QTimer::singleShot(30000, &loop, &QEventLoop::quit);
        m_page->load(QUrl(service().baseUrl() + path));
        loop.exec();
        return ok;
    }

    // Returns the script's value as a QVariant. If no callback arrives within 10 seconds, the
    // result stays an invalid QVariant.
    QVariant evaluate(const QString& script) {
        QEventLoop loop;
        QVariant result;
        m_page->runJavaScript(script, [&](const QVariant& value) {
            result = value;
            loop.quit();
        });
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        loop.exec();
        return result;
    }

    // Waits until `condition` (a script expression) is true.
    bool waitFor(const QString& condition) {
        // Polls up to 200 times with 50 ms pauses. Each evaluate can itself wait up to 10 seconds,
        // so the total can exceed 10 seconds; false means the condition never held.
        for (int i = 0; i < 200; ++i) {
            if (evaluate(condition).toBool()) return true;
            // The pause runs an event loop rather than sleeping, so the page keeps processing
            // while the test waits.
            QEventLoop pause;
            QTimer::singleShot(50, &pause, &QEventLoop::quit);
            pause.exec();
        }
        return false;
    }

    QStringList calls() {
        const QString json =
            evaluate(QStringLiteral("JSON.stringify(window.external.calls)")).toString();
        // The recorded array arrives as JSON text. An empty or unparsable result gives an empty
        // list.
        return QJsonDocument::fromJson(json.toUtf8()).toVariant().toStringList();
    }

    QString lastCallStartingWith(const QString& prefix) {
        const QStringList all = calls();
        // Searches from the newest command backwards, so a repeated command yields its latest
        // instance; an empty string means nothing matched.
        for (auto it = all.rbegin(); it != all.rend(); ++it) {
            if (it->startsWith(prefix)) return *it;
        }
        return {};
    }

    QWebEngineProfile m_profile;
    std::unique_ptr<QWebEnginePage> m_page;
};

// Fetches the album JSON the service serves for the given id, to compare with what the page sent.
QJsonObject albumFromApi(int id) {
    return QJsonDocument::fromJson(
               Http::get(service().baseUrl() + QStringLiteral("vesk/api/album?aid=%1").arg(id))
                   .body)
        .object();
}

}  // namespace

TEST_F(PageBridge, PlayButtonHandsOverAPlayListTheClientParsesBack) {
    installStubHost();
    ASSERT_TRUE(load(QStringLiteral("vesk/albumdetail.html?aid=1002")));
    ASSERT_TRUE(waitFor(QStringLiteral("document.querySelectorAll('button.play').length === 2")));

    // Clicking the second play button sends one message: a first line with position 1
    // (zero-based), then one line per track, three lines in all for the album's two tracks.
    evaluate(QStringLiteral("document.querySelectorAll('button.play')[1].click()"));
    const QString message = lastCallStartingWith(QStringLiteral("play?position="));
    // On failure, the message prints every recorded command joined by "|".
    ASSERT_FALSE(message.isEmpty()) << calls().join(u'|').toStdString();
    const QStringList lines = message.split(u'\n');
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], QStringLiteral("play?position=1"));

    const QJsonArray tracks = albumFromApi(1002).value("tracks").toArray();
    // Each track line is parsed back with OnlineItemInfo::initWithInfoString and compared, in
    // order, with the service's API data for the same album.
    for (int i = 0; i < 2; ++i) {
        const OnlineItemPtr item =
            OnlineItemInfo::initWithInfoString(lines[i + 1], QStringLiteral("/cache"));
        const QJsonObject expected = tracks[i].toObject();
        EXPECT_EQ(item->musicid, expected.value("id").toInteger());
        EXPECT_EQ(item->name, expected.value("name").toString());
        EXPECT_EQ(item->album, QStringLiteral("夜航 Night Voyage"));
        EXPECT_EQ(item->albumid, 1002);
        EXPECT_EQ(item->flacbitprecision, 24);
        EXPECT_EQ(item->flacsamplerate, 48000);
        EXPECT_GT(item->flacfilesize, 0);
        EXPECT_TRUE(item->pic.endsWith(QStringLiteral("1002_204.jpg"))) << item->pic.toStdString();
    }
}

TEST_F(PageBridge, CacheAndPageJumpMessagesAndThePlayingHighlight) {
    installStubHost();
    ASSERT_TRUE(load(QStringLiteral("vesk/albumdetail.html?aid=1001")));
    ASSERT_TRUE(
        waitFor(QStringLiteral("document.querySelectorAll('tr[data-track-id]').length === 2")));

    // The page asked for the playing track at load and marks it.
    EXPECT_TRUE(
        evaluate(QStringLiteral("document.querySelector('tr[data-track-id=\"100102\"]').className"))
            .toString()
            .contains(QStringLiteral("playing")));
    // onPlayMusic and then onPlayPause for 100101 leave its row with class "current" only. They
    // also clear the class from 100102, the row marked at load through getplayid.
    evaluate(QStringLiteral("onPlayMusic('id=100101'); onPlayPause('id=100101')"));
    EXPECT_EQ(
        evaluate(QStringLiteral("document.querySelector('tr[data-track-id=\"100101\"]').className"))
            .toString(),
        QStringLiteral("current"));
    EXPECT_EQ(
        evaluate(QStringLiteral("document.querySelector('tr[data-track-id=\"100102\"]').className"))
            .toString(),
        QString());

    evaluate(QStringLiteral("document.querySelector('button.cache-all').click()"));
    // The cache-all message is a "down" line plus one line per track; the second track line is the
    // one checked.
    const QStringList cache = lastCallStartingWith(QStringLiteral("down\n")).split(u'\n');
    ASSERT_EQ(cache.size(), 3);
    EXPECT_EQ(OnlineItemInfo::initWithInfoString(cache[2], QStringLiteral("/cache"))->name,
              QStringLiteral("Rain / Shine"));
    // fileLocal is built under the given cache root. As the expected path shows, the "/" in "Rain
    // / Shine" becomes "-" in the file name.
    EXPECT_TRUE(OnlineItemInfo::initWithInfoString(cache[2], QStringLiteral("/cache"))
                    ->fileLocal.endsWith(QStringLiteral(
                        "/1000001001/Harbour Lights-The Quiet Tides-Rain - Shine.vesk")));

    evaluate(QStringLiteral("document.querySelector('header a[data-jump]').click()"));
    const QString jump = lastCallStartingWith(QStringLiteral("PageJump?param="));
    // mid(15) skips the 15 characters of "PageJump?param=", leaving the base64 target.
    EXPECT_EQ(Additions::base64DecodedString(jump.mid(15)), QStringLiteral("cal.html"));
    // Besides sending the command, the page navigates itself to the target.
    EXPECT_TRUE(waitFor(QStringLiteral("location.pathname === '/vesk/cal.html'")));
}

TEST_F(PageBridge, PagesWorkWithoutAHostObject) {
    // No host script is installed here, so the pages run without the recording window.external and
    // must fall back to their signed-out text.
    ASSERT_TRUE(load(QStringLiteral("vesk/cal.html")));
    EXPECT_TRUE(waitFor(QStringLiteral("document.querySelectorAll('.card').length === 5")));
    EXPECT_TRUE(evaluate(QStringLiteral("document.getElementById('greeting').textContent"))
                    .toString()
                    .startsWith(QStringLiteral("未登录")));
    evaluate(QStringLiteral("document.querySelector('.quick-play').click()"));  // must not throw
    EXPECT_TRUE(evaluate(QStringLiteral("typeof vesk === 'object'")).toBool());

    // The transfer page chooses its content by t; with t=weibo, its heading names that service.
    ASSERT_TRUE(load(QStringLiteral("US_NEW/mbox/transfer?t=weibo&ver=RVHIFI_MC_0.1.0&id=")));
    EXPECT_TRUE(waitFor(
        QStringLiteral("document.getElementById('heading').textContent.indexOf('微博') >= 0")));
}

TEST_F(PageBridge, OutsideSignInPageSendsLoginResult) {
    installStubHost();
    ASSERT_TRUE(load(QStringLiteral("US_NEW/mbox/transfer?t=qq&ver=RVHIFI_MC_0.1.0&id=")));
    evaluate(QStringLiteral("document.getElementById('allow').click()"));
    ASSERT_TRUE(waitFor(QStringLiteral(
        "window.external.calls.some(function (c) { return c.indexOf('LoginResult?') === 0; })")));
    const QString result = lastCallStartingWith(QStringLiteral("LoginResult?"));
    // Only the presence of each key is checked, together with its "&" delimiters; the values are
    // not compared.
    for (const char* key : {"t=qq&", "&u=", "&h=", "&kid=", "&k=", "&p=", "&sid="})
        EXPECT_TRUE(result.contains(QLatin1String(key))) << key;
    evaluate(QStringLiteral("document.getElementById('cancel').click()"));
    // Cancel must make "Navrefresh" the last command recorded.
    EXPECT_EQ(calls().last(), QStringLiteral("Navrefresh"));
}

TEST_F(PageBridge, ThePlayingMarkMovesNothingInItsRow) {
    installStubHost();
    ASSERT_TRUE(load(QStringLiteral("vesk/albumdetail.html?aid=1001")));
    ASSERT_TRUE(
        waitFor(QStringLiteral("document.querySelectorAll('tr[data-track-id]').length === 2")));
    // Every cell's place and size, row by row.
    const QString cells = QStringLiteral(
        "JSON.stringify(Array.from(document.querySelectorAll('tr[data-track-id] td'), function (td) {"
        "  const r = td.getBoundingClientRect(); return [r.left, r.top, r.width, r.height]; }))");
    // Pausing first gives a layout with no playing row, used as the reference.
    evaluate(QStringLiteral("onPlayPause('id=100101')"));
    const std::string unmarked = evaluate(cells).toString().toStdString();
    ASSERT_FALSE(unmarked.empty());
    // Continuing 100101 and then 100102 moves the playing row. Each time, every cell must keep the
    // reference layout exactly.
    for (const char* state : {"onPlayContinue('id=100101')", "onPlayContinue('id=100102')"}) {
        evaluate(QString::fromLatin1(state));
        ASSERT_TRUE(waitFor(QStringLiteral("document.querySelector('tr.playing') !== null")));
        EXPECT_EQ(evaluate(cells).toString().toStdString(), unmarked) << state;
    }
    // The mark is shown in the playing row only.
    EXPECT_EQ(evaluate(QStringLiteral("getComputedStyle(document.querySelector('tr.playing td.n'),"
                                      " '::before').visibility"))
                  .toString(),
              QStringLiteral("visible"));
    // In the other rows, the marker pseudo-element is hidden rather than absent. A
    // visibility-hidden box still takes its space, so the mark does not move the cells.
    EXPECT_EQ(evaluate(QStringLiteral("getComputedStyle(document.querySelector("
                                      "'tr[data-track-id=\"100101\"] td.n'), '::before').visibility"))
                  .toString(),
              QStringLiteral("hidden"));
}
