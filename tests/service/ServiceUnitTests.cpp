/*
 * Unit tests of the service's parts, each run in-process without starting the service. Faults are
 * parsed from a comma-separated flag or a JSON rule, then either applied to a file's bytes through
 * a wrapping reader or handed out by prefix rules that count down or expire. The log collector's
 * body splitting and the log's query redaction are checked from their inputs. The track info
 * string is fed back through the client's own parser. The synthesizer, the command-line options
 * and the account store are checked too. Each test builds its own objects, so the tests share no
 * state and need no order.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <thread>
#include <vector>

#include "Catalogue/MusicSynth.h"
#include "Common/OnlineItemInfo.h"
#include "Core/encoding_encrypt/base64/base64.h"
#include "Server/AccountStore.h"
#include "Server/Answer.h"
#include "Server/Faults.h"
#include "Server/LogCollector.h"
#include "Server/RequestLog.h"
#include "Server/ServiceOptions.h"
#include "Server/TrackInfo.h"

// Each name:value pair sets one field of the fault. A status of 42, an unknown malformed layer, an
// unknown kind, a name with no value or a non-numeric number makes the whole flag fail.
TEST(FaultFlag, ParsesEveryKindAndRejectsTheRest) {
    const auto all = Fault::fromFlag(
        QStringLiteral("throttle:1000,latency:20,drop:5,status:502,malformed:cipher,stall:1"));
    ASSERT_TRUE(all);
    EXPECT_EQ(all->throttleBytesPerSecond, 1000);
    EXPECT_EQ(all->latencyMs, 20);
    EXPECT_EQ(all->dropAfterBytes, 5);
    EXPECT_EQ(all->status, 502);
    EXPECT_EQ(all->malformed, MalformedLayer::Cipher);
    EXPECT_TRUE(all->stall);
    // An empty flag does not fail: it parses to a fault with nothing set, so any() is false.
    EXPECT_FALSE(Fault::fromFlag(QString())->any());
    for (const char* bad : {"status:42", "malformed:xml", "explode:1", "latency", "throttle:fast"})
        EXPECT_FALSE(Fault::fromFlag(QString::fromLatin1(bad))) << bad;
}

TEST(FaultFlag, TheAnswerFaultsRoundTripThroughJsonAndTheFlag) {
    // The rule mixes the rule's own keys (path, count) with the fault's keys, and the string
    // "200000+16" carries both the start and the length of the damage.
    const QJsonObject rule{
        {"path", "files/"},       {"count", 1},          {"url", 7},     {"cut-at", 501706},
        {"corrupt", "200000+16"}, {"random-body", true}, {"empty", true}};
    const auto fromRule = Fault::fromJson(rule);
    ASSERT_TRUE(fromRule);
    EXPECT_TRUE(fromRule->any());
    EXPECT_EQ(fromRule->addressUrl, QJsonValue(7));  // a number stays a number
    EXPECT_EQ(fromRule->cutAtByte, 501706);
    EXPECT_EQ(fromRule->corruptFrom, 200000);
    EXPECT_EQ(fromRule->corruptLength, 16);
    EXPECT_TRUE(fromRule->randomBody);
    EXPECT_TRUE(fromRule->emptyFile);
    // toJson writes back only the fault's fields, so path and count are removed before comparing,
    // and every other key must round-trip unchanged.
    QJsonObject listed = rule;
    listed.remove("path");
    listed.remove("count");
    EXPECT_EQ(fromRule->toJson(), listed);

    // A 100000-character url stays whole and an empty url stays a string, so fromJson imposes no
    // length limit and keeps an empty string as a string.
    const QString longUrl = QStringLiteral("http://h/") + QString(100'000, u'a');
    EXPECT_EQ(Fault::fromJson({{"url", longUrl}})->addressUrl, QJsonValue(longUrl));
    EXPECT_EQ(Fault::fromJson({{"url", ""}})->addressUrl, QJsonValue(QString()));

    // The flag spells the same answer faults as the rule: corrupt takes from+length and the
    // booleans take 1.
    const auto fromFlag =
        Fault::fromFlag(QStringLiteral("url:7,cut-at:9,corrupt:3+2,random-body:1,empty:1"));
    ASSERT_TRUE(fromFlag);
    EXPECT_EQ(fromFlag->addressUrl, QJsonValue(7));
    EXPECT_EQ(fromFlag->cutAtByte, 9);
    EXPECT_EQ(fromFlag->corruptFrom, 3);
    EXPECT_TRUE(fromFlag->randomBody && fromFlag->emptyFile);
    // Only the first colon separates the name from its value, so a url holding colons of its own
    // arrives whole.
    EXPECT_EQ(Fault::fromFlag(QStringLiteral("url:file:///etc/passwd"))->addressUrl,
              QJsonValue(QStringLiteral("file:///etc/passwd")));
    // Rejected: a negative cut, corrupt without a length, a zero length, a negative start, and
    // non-numeric parts.
    for (const char* bad : {"cut-at:-1", "corrupt:5", "corrupt:5+0", "corrupt:-1+4", "corrupt:a+b"})
        EXPECT_FALSE(Fault::fromFlag(QString::fromLatin1(bad))) << bad;
}

TEST(AlteredBody, CutsDamagesOrReplacesTheFilesBytesAtTheirOffsets) {
    std::string file(1000, '\0');
    // Byte i holds i*7 truncated to a char, so neighbouring offsets differ and a read shifted by
    // one would show.
    for (std::size_t i = 0; i < file.size(); ++i) file[i] = char(i * 7);
    const BodyReader plain = [&file](std::int64_t offset, std::int64_t length) {
        return file.substr(std::size_t(offset), std::size_t(length));
    };
    // A default Fault alters nothing: the wrapped reader returns exactly the plain bytes.
    EXPECT_EQ(alteredBody(plain, Fault{})(100, 50), file.substr(100, 50));

    // cutAtByte works on file offsets, not on the request: a read of 400 from 500 is clipped to
    // the 100 bytes that lie before 600.
    Fault cut;
    cut.cutAtByte = 600;
    const BodyReader cutBody = alteredBody(plain, cut);
    EXPECT_EQ(cutBody(500, 400), file.substr(500, 100));  // up to the cut, not past it
    EXPECT_EQ(cutBody(600, 400), std::string());          // a resume from there gets nothing
    EXPECT_EQ(cutBody(700, 10), std::string());

    Fault corrupt;
    corrupt.corruptFrom = 200;
    corrupt.corruptLength = 16;
    const BodyReader corruptBody = alteredBody(plain, corrupt);
    // The reads cover the whole damaged range, start inside it (208), end inside it (150 to 209)
    // and miss it (300). So the damage stays tied to file offsets 200 to 215 whatever the
    // request's start, and each damaged byte is the bitwise complement of the original.
    for (const auto& [offset, length] : {std::pair{0, 1000}, {208, 100}, {150, 60}, {300, 50}}) {
        const std::string read = corruptBody(offset, length);
        ASSERT_EQ(read.size(), std::size_t(length));
        for (std::int64_t at = offset; at < offset + length; ++at) {
            const bool damaged = at >= 200 && at < 216;
            const char expected = damaged ? char(~file[std::size_t(at)]) : file[std::size_t(at)];
            ASSERT_EQ(read[std::size_t(at - offset)], expected) << "byte " << at;
        }
    }

    Fault random;
    random.randomBody = true;
    const std::string noise = alteredBody(plain, random)(0, 1000);
    ASSERT_EQ(noise.size(), file.size());
    // Equal positions are counted rather than requiring every byte to differ, because random bytes
    // match some originals by chance.
    std::size_t same = 0;
    for (std::size_t i = 0; i < file.size(); ++i) same += noise[i] == file[i] ? 1 : 0;
    EXPECT_LT(same, 50U);  // about 4 of 1000 match by chance
}

// take returns the fault of the first rule whose prefix starts the path. The files/ rule with
// count 2 answers twice and then drops out, and the empty prefix matches any path.
TEST(FaultRules, FirstMatchingPrefixAndCountsRunOut) {
    FaultRules rules;
    rules.add({QStringLiteral("files/"), *Fault::fromFlag(QStringLiteral("status:500")), 2});
    rules.add({QString(), *Fault::fromFlag(QStringLiteral("latency:5")), -1});
    EXPECT_EQ(rules.take(QStringLiteral("files/a.flac")).status, 500);
    EXPECT_EQ(rules.take(QStringLiteral("files/a.flac")).status, 500);
    EXPECT_EQ(rules.take(QStringLiteral("files/a.flac")).status,
              0);  // used up: the catch-all applies
    EXPECT_EQ(rules.take(QStringLiteral("files/a.flac")).latencyMs, 5);
    // Only the catch-all is left, so a used-up rule is removed from the list rather than skipped.
    // The catch-all, counted -1, is still there after answering twice.
    EXPECT_EQ(rules.rules().size(), 1U);
}

TEST(FaultRules, ARuleForATimeRunsFromTheFirstRequestItAlters) {
    using namespace std::chrono;
    FaultRules rules;
    // With the fourth field at 1 the first matching request passes unaltered. The 150 ms span only
    // starts at the first request the rule actually alters.
    rules.add(
        {QStringLiteral("antivesk.s"), *Fault::fromFlag(QStringLiteral("status:503")), -1, 1, 150});
    EXPECT_EQ(rules.take(QStringLiteral("antivesk.s")).status, 0);  // let through
    EXPECT_FALSE(rules.rules().front().until);                      // so not begun
    const auto before = steady_clock::now();
    EXPECT_EQ(rules.take(QStringLiteral("antivesk.s")).status, 503);
    const auto until = rules.rules().front().until;
    ASSERT_TRUE(until);
    // until is set at the altering take to its time plus 150 ms, so it lies between the time just
    // before that take plus 150 ms and now plus 150 ms.
    EXPECT_GE(*until, before + milliseconds(150));
    EXPECT_LE(*until, steady_clock::now() + milliseconds(150));
    // The one-second margin past until turns a rule that never ends into a failure instead of a
    // hang.
    while (rules.take(QStringLiteral("antivesk.s")).status == 503) {
        ASSERT_LT(steady_clock::now(), *until + seconds(1)) << "the rule did not end";
        std::this_thread::sleep_for(milliseconds(2));  // polls for the end
    }
    EXPECT_GE(steady_clock::now(), *until);
    // Once its time is over, the rule is removed even though its count of -1 never runs out.
    EXPECT_TRUE(rules.rules().empty());
}

// Each envelope is base64 of a text followed by a NUL. The decoder drops the NUL and finds where a
// padded envelope ends, so two envelopes written back to back split into two texts.
TEST(LogCollectorBody, SplitsConcatenatedEnvelopes) {
    const std::string one = vesk::base64Encode(std::string("2<ACT:A>") + '\0');  // padded
    const std::string two = vesk::base64Encode(std::string("2<ACT:BB>") + '\0');
    EXPECT_EQ(LogCollector::decodeBody(one), QStringList{QStringLiteral("2<ACT:A>")});
    EXPECT_EQ(LogCollector::decodeBody(one + two),
              (QStringList{QStringLiteral("2<ACT:A>"), QStringLiteral("2<ACT:BB>")}));
    // A stray NUL after the last envelope is ignored rather than read as an empty entry.
    EXPECT_EQ(LogCollector::decodeBody(one + std::string(1, '\0')),
              QStringList{QStringLiteral("2<ACT:A>")});
    // A body that does not decode, and an empty body, both give no result at all, not an empty
    // list.
    EXPECT_FALSE(LogCollector::decodeBody("QUJ"));
    EXPECT_FALSE(LogCollector::decodeBody(""));
}

// Only the value of the q parameter is replaced, by its length in characters ("AbC+/==" is 7). The
// other parameters, and targets without q, are logged as they are.
TEST(RequestLog, EncipheredQueriesAreLoggedByLengthOnly) {
    EXPECT_EQ(RequestLog::redactedTarget("/US_NEW/ruvo/login_rv?f=mac&q=AbC+/=="),
              "/US_NEW/ruvo/login_rv?f=mac&q=<7 chars>");
    EXPECT_EQ(RequestLog::redactedTarget("/mobi.s?q=xyz&f=ruvo"), "/mobi.s?q=<3 chars>&f=ruvo");
    EXPECT_EQ(RequestLog::redactedTarget("/antivesk.s?mid=1&freq=2"), "/antivesk.s?mid=1&freq=2");
}

// The service's string is read by the client's own parser, so a field the two sides lay out
// differently fails here.
TEST(TrackInfo, TheClientParserReadsBackEveryField) {
    CatalogueAlbum album;
    album.id = 7;
    // A comma and an equals sign in the title, and a slash and a question mark in the name, test
    // that separators inside text survive the string and how the local file name treats them.
    album.title = QStringLiteral("A, B = C");
    album.artist = QStringLiteral("艺术家");
    album.cover60 = QStringLiteral("covers/7_60.jpg");
    CatalogueTrack track{700,
                         QStringLiteral("x/y?"),
                         1,
                         QStringLiteral("albums/7/01.flac"),
                         123456789012,
                         96000,
                         24,
                         200,
                         3000};
    album.tracks.push_back(track);
    const QString info = trackInfoString(album, track, "http://127.0.0.1:9/");
    const OnlineItemPtr item = OnlineItemInfo::initWithInfoString(info, QStringLiteral("/d"));
    EXPECT_EQ(item->musicid, 700);
    EXPECT_EQ(item->album, album.title);
    EXPECT_EQ(item->artist, album.artist);
    EXPECT_EQ(item->name, track.name);
    EXPECT_EQ(item->albumid, 7);
    // The picture is the _204 cover under files/ of the given base address, not the cover60 path
    // set on the album.
    EXPECT_EQ(item->pic, QStringLiteral("http://127.0.0.1:9/files/covers/7_204.jpg"));
    EXPECT_EQ(item->flacfilesize, 123456789012);
    EXPECT_EQ(item->flacsamplerate, 96000);
    EXPECT_EQ(item->flacbitprecision, 24);
    EXPECT_EQ(item->flacduration, 200);
    EXPECT_EQ(item->flacbitrate, 3000);
    EXPECT_EQ(item->flacfilepath, QStringLiteral("files/albums/7/01.flac"));
    // The local file lies in a folder of 1000000000 plus the album id. Its name joins title,
    // artist and track name with '-', and the / and ? of "x/y?" each become '-'.
    EXPECT_EQ(item->fileLocal, QStringLiteral("/d/1000000007/A, B = C-艺术家-x-y-.vesk"));
}

// Rendering depends only on the seed: the same seed gives identical samples and another seed
// different ones. Once totalFrames frames are rendered, a further render returns 0.
TEST(MusicSynth, SameSeedSameMusicOtherSeedOtherMusic) {
    auto render = [](std::uint64_t seed) {
        MusicSynth synth(seed, {48000, 24}, 3.0);
        std::vector<std::int32_t> samples(std::size_t(synth.totalFrames()) * 2);
        EXPECT_EQ(synth.render(samples.data(), int(synth.totalFrames())), synth.totalFrames());
        EXPECT_EQ(synth.render(samples.data(), 10), 0);  // at the end
        return samples;
    };
    const auto a = render(1);
    EXPECT_EQ(a, render(1));
    EXPECT_NE(a, render(2));
    const auto [low, high] = std::minmax_element(a.begin(), a.end());
    EXPECT_GT(*high, 1 << 21);  // well above -12 dBFS at its peak
    EXPECT_LT(*high, 1 << 23);  // within 24 bits
    EXPECT_GT(*low, -(1 << 23));
}

// Every option is given once. Each option's name, and --help, must appear in the help text, so an
// added option without documentation fails.
TEST(ServiceOptions, ParsesAndDocumentsEveryOption) {
    const char* argv[] = {"vesk-service",
                          "--port",
                          "0",
                          "--host",
                          "0.0.0.0",
                          "--data",
                          "/tmp/d",
                          "--settings",
                          "k.conf",
                          "--ready-file",
                          "r",
                          "--catalogue",
                          "small",
                          "--import",
                          "/music",
                          "--app-store-review",
                          "--throttle",
                          "1000",
                          "--latency-ms",
                          "5",
                          "--drop-after",
                          "99"};
    QString error;
    bool help = false;
    const auto options =
        ServiceOptions::parse(int(std::size(argv)), const_cast<char**>(argv), &error, &help);
    ASSERT_TRUE(options) << error.toStdString();
    EXPECT_EQ(options->port, 0);
    EXPECT_EQ(options->plan, CataloguePlan::Small);
    EXPECT_TRUE(options->appStoreReview);
    EXPECT_EQ(options->dropAfterBytes, 99);
    for (const char* name :
         {"--port", "--host", "--data", "--settings", "--ready-file", "--catalogue", "--import",
          "--app-store-review", "--throttle", "--latency-ms", "--drop-after", "--help"})
        EXPECT_TRUE(ServiceOptions::helpText().contains(QLatin1String(name))) << name;

    // A port of 70000, an unknown catalogue plan, an unknown option and a negative throttle each
    // fail and leave an error message.
    const char* bad[][3] = {{"vesk-service", "--port", "70000"},
                            {"vesk-service", "--catalogue", "huge"},
                            {"vesk-service", "--bogus", "1"},
                            {"vesk-service", "--throttle", "-1"}};
    for (const auto& arguments : bad) {
        EXPECT_FALSE(ServiceOptions::parse(3, const_cast<char**>(arguments), &error, &help))
            << arguments[1];
        EXPECT_FALSE(error.isEmpty());
    }
}

// The store keeps its state in the JSON file at path. The first store is destroyed at the closing
// brace, and a second store opened on the same file must see both accounts.
TEST(AccountStore, SessionsPasswordsAndRegistrationPersist) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("accounts.json"));
    {
        AccountStore store(path);
        // ensureDemoAccount is true only when it creates the account; the second call finds it and
        // gives false.
        EXPECT_TRUE(store.ensureDemoAccount(QStringLiteral("demo"), QStringLiteral("secret-pass")));
        EXPECT_FALSE(
            store.ensureDemoAccount(QStringLiteral("demo"), QStringLiteral("secret-pass")));
        EXPECT_FALSE(store.signInWithPassword(QStringLiteral("demo"), QStringLiteral("wrong")));
        const auto first =
            store.signInWithPassword(QStringLiteral("demo"), QStringLiteral("secret-pass"));
        ASSERT_TRUE(first);
        // A new password sign-in replaces the earlier session of the same account, so only the
        // latest sid checks as Valid.
        const auto second =
            store.signInWithPassword(QStringLiteral("demo"), QStringLiteral("secret-pass"));
        EXPECT_EQ(store.checkSession(first->uid, first->sid), SessionCheck::Replaced);
        EXPECT_EQ(store.checkSession(second->uid, second->sid), SessionCheck::Valid);
        EXPECT_EQ(store.checkSession(99, QStringLiteral("1")), SessionCheck::Unknown);

        // registerMobile answers an error text that is empty on success. A code that was never
        // issued fails, and so does the issued code given with a different third argument than the
        // one passed to issueSmsCode.
        EXPECT_FALSE(store
                         .registerMobile(QStringLiteral("13800000000"), QStringLiteral("1"),
                                         QStringLiteral("5"), {}, QStringLiteral("p"))
                         .isEmpty());
        const SmsCode sms =
            store.issueSmsCode(QStringLiteral("13800000000"), QStringLiteral("5000"));
        EXPECT_FALSE(store
                         .registerMobile(QStringLiteral("13800000000"), sms.code,
                                         QStringLiteral("6000"), {}, QStringLiteral("p"))
                         .isEmpty());
        EXPECT_TRUE(store
                        .registerMobile(QStringLiteral("13800000000"), sms.code,
                                        QStringLiteral("5000"), QStringLiteral("n"),
                                        QStringLiteral("p1"))
                        .isEmpty());
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains("secret-pass"));  // only the salted hash is kept

    // The reopened store signs in the registered number with the password given at registration,
    // and the demo account with its own password.
    AccountStore reopened(path);
    EXPECT_TRUE(reopened.signInWithPassword(QStringLiteral("13800000000"), QStringLiteral("p1")));
    EXPECT_TRUE(reopened.signInWithPassword(QStringLiteral("demo"), QStringLiteral("secret-pass")));
}
