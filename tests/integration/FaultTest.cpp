/*
 * Checks that the test service's fault layer changes its answers in each chosen way. A fault is
 * set either as a JSON rule through addFault, with a path prefix, a kind, and optional "count" and
 * "after", or for one request by a `__fault=kind:value` query flag. Each test then checks the HTTP
 * result as the client sees it. A rule with "count" is used up after that many matching requests,
 * and "after" lets that many pass first. The fixture clears all rules after each test.
 */
#include <gtest/gtest.h>

#include "Core/Common/DolCode.h"
#include "ServiceTest.h"
#include "Strings/Code.h"

namespace {

const std::string kToken = "0a1b2c3d";

HttpResult signInRequest(const QString& suffix = {}) {
    const QString plain = Code::buildURLWithParams({{"username", "demo"},
                                                    {"password", "dmVzazEyMzQ%3D"},
                                                    {"sx", QString::fromStdString(kToken)}});
    return Http::get(url(QStringLiteral("US_NEW/ruvo/login_rv?f=mac&q=") +
                         QString::fromStdString(encipheredQuery(keys().accountKey, plain)) +
                         suffix));
}

class Faults : public ::testing::Test {
protected:
    void TearDown() override { clearFaults(); }
};

QString fileUrl() {
    return url(QStringLiteral("files/albums/1001/02.flac"));
}

}  // namespace

TEST_F(Faults, StatusAndLatency) {
    addFault({{"path", "antivesk.s"}, {"status", 503}, {"count", 1}});
    EXPECT_EQ(Http::get(url(QStringLiteral("antivesk.s?mid=100101&format=flac"))).status, 503);
    EXPECT_EQ(Http::get(url(QStringLiteral("antivesk.s?mid=100101&format=flac"))).status,
              200);  // the rule was used up

    // No "count", so every request to u.s is delayed until TearDown.
    addFault({{"path", "u.s"}, {"latency", 400}});
    const HttpResult slow = Http::get(url(QStringLiteral("u.s?type=validate&uid=1&sid=2")));
    EXPECT_GE(slow.elapsedMs, 400);
    EXPECT_EQ(slow.status, 200);
}

TEST_F(Faults, MalformedAnswersBreakAtTheChosenLayer) {
    // Treats a result of 0 as "did not decode" and a result above 0 as success, with the text left
    // in *plain.
    const auto decipher = [](const QByteArray& body, std::string* plain) {
        return vesk::DolDecrypt(*plain, kToken, body.toStdString());
    };
    std::string plain;
    // Baseline: with no fault, the answer deciphers to a JSON object.
    ASSERT_GT(decipher(signInRequest().body, &plain), 0);
    EXPECT_TRUE(QJsonDocument::fromJson(QByteArray::fromStdString(plain)).isObject());

    addFault({{"path", "US_NEW/ruvo/login_rv"}, {"malformed", "base64"}, {"count", 1}});
    EXPECT_EQ(decipher(signInRequest().body, &plain), 0);  // does not decode

    // Only the text is checked here: the cipher layer is damaged, so what comes out is not a JSON
    // object.
    addFault({{"path", "US_NEW/ruvo/login_rv"}, {"malformed", "cipher"}, {"count", 1}});
    decipher(signInRequest().body, &plain);
    EXPECT_FALSE(QJsonDocument::fromJson(QByteArray::fromStdString(plain)).isObject());

    addFault({{"path", "US_NEW/ruvo/login_rv"}, {"malformed", "json"}, {"count", 1}});
    ASSERT_GT(decipher(signInRequest().body, &plain), 0);  // deciphers, but is not JSON
    EXPECT_FALSE(QJsonDocument::fromJson(QByteArray::fromStdString(plain)).isObject());

    // The same through the query flag.
    ASSERT_EQ(decipher(signInRequest(QStringLiteral("&__fault=malformed:base64")).body, &plain), 0);
}

TEST_F(Faults, ThrottleDropAndStallOfTransfers) {
    const HttpResult whole = Http::get(fileUrl());
    ASSERT_GT(whole.body.size(), 200000);

    addFault({{"path", "files/"}, {"throttle", 100000}, {"count", 1}});
    // The range is inclusive: bytes 0 to 149999 make the 150000 bytes compared below.
    const HttpResult throttled = Http::get(fileUrl(), {{"Range", "bytes=0-149999"}});
    EXPECT_EQ(throttled.body, whole.body.left(150000));
    EXPECT_GE(throttled.elapsedMs, 1300);  // 150 kB at 100 kB/s

    addFault({{"path", "files/"}, {"drop", 50000}, {"count", 1}});
    const HttpResult dropped = Http::get(fileUrl());
    // Qt does not always flag a close before Content-Length as an error; the cut body shows it.
    EXPECT_GT(dropped.body.size(), 0);
    EXPECT_LE(dropped.body.size(), 50000);
    // Whatever came before the drop is an unaltered prefix of the file.
    EXPECT_EQ(dropped.body, whole.body.left(dropped.body.size()));

    // The third argument makes the client give up; a stalled answer then ends as timedOut, with no
    // bytes.
    const HttpResult stalled = Http::get(fileUrl() + QStringLiteral("?__fault=stall:1"), {}, 700);
    EXPECT_TRUE(stalled.timedOut);
    EXPECT_TRUE(stalled.body.isEmpty());
}

TEST_F(Faults, ControlRejectsUnknownKinds) {
    const HttpResult bad = Http::post(url(QStringLiteral("__control/faults")),
                                      R"({"path":"x","explode":1})", "application/json");
    EXPECT_EQ(bad.status, 400);
    // A refused rule is not stored: the rule list read back from the control path is empty.
    EXPECT_EQ(QJsonDocument::fromJson(Http::get(url(QStringLiteral("__control/faults"))).body)
                  .array()
                  .size(),
              0);
}

TEST_F(Faults, AFlagThatIsNotUnderstoodIsRefusedOnTransfersToo) {
    for (const QString& target : {QStringLiteral("files/albums/1001/01.flac"),
                                  QStringLiteral("antivesk.s?mid=100101&format=flac")}) {
        // The file path has no query yet, so the flag takes "?". "antivesk.s?mid=…" already has
        // one, so it takes "&".
        const QString separator = target.contains(u'?') ? QStringLiteral("&") : QStringLiteral("?");
        EXPECT_EQ(Http::get(url(target + separator + QStringLiteral("__fault=explode:1"))).status,
                  400)
            << target.toStdString();
    }
}

TEST_F(Faults, RangesCanBeAnsweredWrongly) {
    const QString file = url(QStringLiteral("files/albums/1001/01.flac"));
    const HttpResult whole = Http::get(file);
    ASSERT_EQ(whole.status, 200);
    const Http::Headers fromByte100{{"Range", "bytes=100-"}};

    // The fault ignores the Range header and answers 200 with the whole file.
    const HttpResult ignored =
        Http::get(file + QStringLiteral("?__fault=ignore-range:1"), fromByte100);
    EXPECT_EQ(ignored.status, 200);
    EXPECT_EQ(ignored.body, whole.body);

    // The answer claims 206 but starts at byte 0, so the body is the whole file, not bytes from
    // 100 onward.
    const HttpResult fromStart =
        Http::get(file + QStringLiteral("?__fault=range-from-start:1"), fromByte100);
    EXPECT_EQ(fromStart.status, 206);
    EXPECT_TRUE(fromStart.header("Content-Range").startsWith("bytes 0-"));
    EXPECT_EQ(fromStart.body, whole.body);

    // An error status combined with a Range sends the error body as it is.
    const HttpResult refused = Http::get(file + QStringLiteral("?__fault=status:503"), fromByte100);
    EXPECT_EQ(refused.status, 503);  // the error page whole, not a 416 for its short body

    // The header is left out, but the body still arrives complete.
    const HttpResult unsized = Http::get(file + QStringLiteral("?__fault=no-length:1"));
    EXPECT_TRUE(unsized.header("Content-Length").isEmpty());
    EXPECT_EQ(unsized.body, whole.body);

    // The rule skips one request, hits the next, and is then used up: 200, 500, 200.
    addFault({{"path", "files/"}, {"status", 500}, {"after", 1}, {"count", 1}});
    EXPECT_EQ(Http::get(file).status, 200);
    EXPECT_EQ(Http::get(file).status, 500);  // the second request
    EXPECT_EQ(Http::get(file).status, 200);
}

TEST_F(Faults, AddressesCarryAnyValueAndBodiesAreCutDamagedOrEmptied) {
    const QString address = url(QStringLiteral("antivesk.s?mid=100101&format=flac"));
    // The "url" fault replaces the URL field of the JSON answer with the given value, of any JSON
    // type.
    addFault({{"path", "antivesk.s"}, {"url", 7}, {"count", 1}});
    EXPECT_EQ(QJsonDocument::fromJson(Http::get(address).body).object().value("URL"),
              QJsonValue(7));  // a number stays a number
    EXPECT_TRUE(QJsonDocument::fromJson(Http::get(address).body)["URL"].toString().endsWith(
        QStringLiteral("files/albums/1001/01.flac")));  // the rule was used up
    // Everything after "url:" becomes the value, colons included.
    EXPECT_EQ(QJsonDocument::fromJson(
                  Http::get(address + QStringLiteral("&__fault=url:file:///etc/passwd")).body)
                  .object()
                  .value("URL"),
              QJsonValue(QStringLiteral("file:///etc/passwd")));

    const QString file = url(QStringLiteral("files/albums/1002/01.flac"));
    const QByteArray whole = Http::get(file).body;
    ASSERT_GT(whole.size(), 300'000);
    addFault({{"path", "files/albums/1002/01.flac"}, {"cut-at", 250'000}, {"after", 1}});
    EXPECT_EQ(Http::get(file).body, whole);  // "after": the first passes untouched
    EXPECT_EQ(Http::get(file).body, whole.left(250'000));
    // The cut is at file offset 250000, so a resume from there gets 206 and nothing.
    const HttpResult resumed = Http::get(file, {{"Range", "bytes=250000-"}});
    EXPECT_EQ(resumed.status, 206);
    EXPECT_TRUE(resumed.body.isEmpty());  // every resume from the cut gets nothing
    clearFaults();

    // Inverts 16 bytes from offset 200000, so bytes 200000 to 200015 are changed. A range from
    // 200008 sees only the last 8 of them inverted, at body indexes 0 to 7.
    addFault({{"path", "files/albums/1002/01.flac"}, {"corrupt", "200000+16"}, {"count", 1}});
    const HttpResult damaged = Http::get(file, {{"Range", "bytes=200008-"}});
    // Content-Range names the last byte as size−1 and then the full size.
    EXPECT_EQ(damaged.header("Content-Range"), "bytes 200008-" +
                                                   QByteArray::number(whole.size() - 1) + "/" +
                                                   QByteArray::number(whole.size()));
    ASSERT_EQ(damaged.body.size(), whole.size() - 200'008);
    for (int i = 0; i < 16; ++i) {
        const char served = whole[200'008 + i];
        EXPECT_EQ(damaged.body[i], i < 8 ? char(~served) : served) << "byte " << 200'008 + i;
    }
    EXPECT_EQ(damaged.body.mid(8), whole.mid(200'016));
    EXPECT_EQ(Http::get(file).body, whole);  // used up

    const HttpResult noise = Http::get(file + QStringLiteral("?__fault=random-body:1"));
    EXPECT_EQ(noise.status, 200);
    EXPECT_EQ(noise.header("Content-Length"), QByteArray::number(whole.size()));
    ASSERT_EQ(noise.body.size(), whole.size());
    EXPECT_NE(noise.body.left(4), whole.left(4));  // "fLaC" no more

    // Even with a Range header, the fault answers 200 with an empty body.
    const HttpResult empty =
        Http::get(file + QStringLiteral("?__fault=empty:1"), {{"Range", "bytes=100-"}});
    EXPECT_EQ(empty.status, 200);
    EXPECT_EQ(empty.header("Content-Length"), "0");
    EXPECT_TRUE(empty.body.isEmpty());
}
