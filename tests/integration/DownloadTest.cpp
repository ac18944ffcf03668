/*
 * Checks the download side of the test service. It covers the address endpoint that maps a music
 * id to a FLAC file, byte-range answers on those files, the generated catalogue tracks themselves,
 * and the HTML pages together with the album API. trackUrl asks the address endpoint for an id,
 * and fileOnDisk reads the same file straight from the service's data directory, so served bytes
 * can be compared with their source.
 */
#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>

#include "FlacProbe.h"
#include "ServiceTest.h"

namespace {

QString trackUrl(qint64 musicId) {
    const HttpResult answer = Http::get(url(
        QStringLiteral("antivesk.s?mid=%1&format=flac&from=mac&encver=1.0&ver=0.1.0&cid=7000001")
            .arg(musicId)));
    // An answer without URL gives an empty string, since toString() of a missing value is empty.
    return QJsonDocument::fromJson(answer.body).object().value("URL").toString();
}

QByteArray fileOnDisk(const QString& relative) {
    QFile file(service().dataDirectory() + QStringLiteral("/data/files/") + relative);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

}  // namespace

TEST(DownloadAddress, AnswersTheAbsoluteFileAddressOrNothing) {
    const HttpResult answer = Http::get(url(
        QStringLiteral("antivesk.s?mid=100101&format=flac&from=mac&encver=1.0&ver=0.1.0&cid=")));
    ASSERT_EQ(answer.status, 200);
    EXPECT_TRUE(answer.header("Content-Type").startsWith("application/json"));
    // Id 100101 maps to album 1001, track 01, and the answer is the full address that url()
    // builds, not a bare path.
    EXPECT_EQ(QJsonDocument::fromJson(answer.body).object().value("URL").toString(),
              url(QStringLiteral("files/albums/1001/01.flac")));

    const HttpResult unknown = Http::get(
        url(QStringLiteral("antivesk.s?mid=999&format=flac&from=mac&encver=1.0&ver=0.1.0&cid=")));
    EXPECT_EQ(unknown.status, 404);
    EXPECT_FALSE(QJsonDocument::fromJson(unknown.body).object().contains("URL"));
}

TEST(FlacFiles, RangesAreByteExact) {
    const QString address = trackUrl(100201);
    const QByteArray whole = fileOnDisk(QStringLiteral("albums/1002/01.flac"));
    ASSERT_GT(whole.size(), 1000);
    const QByteArray size = QByteArray::number(whole.size());

    const HttpResult full = Http::get(address);
    EXPECT_EQ(full.status, 200);
    EXPECT_EQ(full.header("Content-Type"), "audio/flac");
    EXPECT_EQ(full.header("Content-Length"), size);
    EXPECT_EQ(full.body, whole);

    struct Case {
        QByteArray range;
        qint64 first, last;
    };
    // Each case pairs a Range header with the inclusive byte span it must select. For a 1000-byte
    // file, bytes=-25 means the last 25 bytes, 975-999, answered with Content-Range bytes
    // 975-999/1000.
    const Case cases[] = {
        {"bytes=0-", 0, whole.size() - 1},
        {"bytes=100-199", 100, 199},
        {"bytes=" + QByteArray::number(whole.size() - 10) + "-", whole.size() - 10,
         whole.size() - 1},
        {"bytes=-25", whole.size() - 25, whole.size() - 1},
    };
    for (const Case& c : cases) {
        const HttpResult part = Http::get(address, {{"Range", c.range}});
        EXPECT_EQ(part.status, 206) << c.range.toStdString();
        EXPECT_EQ(part.header("Content-Range"), "bytes " + QByteArray::number(c.first) + "-" +
                                                    QByteArray::number(c.last) + "/" + size);
        // Both ends are inclusive, so bytes=100-199 must return 199 - 100 + 1 = 100 bytes.
        EXPECT_EQ(part.body, whole.mid(c.first, c.last - c.first + 1)) << c.range.toStdString();
    }

    const HttpResult beyond = Http::get(address, {{"Range", "bytes=" + size + "-"}});
    EXPECT_EQ(beyond.status, 416);
    EXPECT_EQ(beyond.header("Content-Range"), "bytes */" + size);
    // A path climbing out of files/ must not reach the catalogue beside it.
    EXPECT_EQ(Http::get(url(QStringLiteral("files/../catalogue.json"))).status, 404);
    EXPECT_EQ(Http::get(url(QStringLiteral("files/albums/1001/99.flac"))).status, 404);
}

TEST(FlacFiles, EveryGeneratedTrackDecodesToItsStreamInfoMd5) {
    QDirIterator files(service().dataDirectory() + QStringLiteral("/data/files/albums"),
                       {QStringLiteral("*.flac")}, QDir::Files, QDirIterator::Subdirectories);
    int checked = 0;
    QSet<int> rates;
    while (files.hasNext()) {
        const QString path = files.next();
        const auto probe = probeFlac(path);
        ASSERT_TRUE(probe) << path.toStdString();
        // The MD5 of the decoded samples must match the MD5 recorded in STREAMINFO.
        EXPECT_EQ(probe->pcmMd5, probe->streamInfoMd5) << path.toStdString();
        EXPECT_TRUE(probe->hasSeekTable) << path.toStdString();
        // Each track must hold more frames than two seconds' worth at its own rate.
        EXPECT_GT(probe->frames, probe->sampleRate * 2);
        // Rate and depth are packed into one number: 44100 Hz at 16 bits gives 4410016, and 192000
        // Hz at 24 bits gives 19200024.
        rates.insert(probe->sampleRate * 100 + probe->bitsPerSample);
        ++checked;
    }
    EXPECT_EQ(checked, 11);  // four albums of two tracks, and the gapless album's three
    // Exactly these four rate and depth pairs must occur across the catalogue, and no others.
    EXPECT_EQ(rates, (QSet<int>{4410016, 4800024, 9600024, 19200024}));
}

TEST(Pages, ServedWithTheirTypesAndTrackInfo) {
    for (const char* page :
         {"vesk/cal.html", "vesk/column.html", "vesk/favAlbum.html", "vesk/favArticle.html",
          "vesk/albumdetail.html?aid=1001", "US_NEW/aggrement.html", "regterm.html", "webterm.html",
          "US_NEW/jsp/findPwd.jsp"}) {
        const HttpResult result = Http::get(url(QLatin1String(page)));
        EXPECT_EQ(result.status, 200) << page;
        EXPECT_TRUE(result.header("Content-Type").startsWith("text/html")) << page;
    }
    const QJsonObject album =
        QJsonDocument::fromJson(Http::get(url(QStringLiteral("vesk/api/album?aid=1003"))).body)
            .object();
    const QString info =
        album.value("tracks").toArray().first().toObject().value("info").toString();
    // The info string begins with the track id, 100301 for album 1003's first track, and names a
    // cover image ending in _60.jpg.
    EXPECT_TRUE(info.startsWith(QStringLiteral("id=100301,")));
    EXPECT_TRUE(info.contains(QStringLiteral("_60.jpg")));
    EXPECT_EQ(Http::get(url(QStringLiteral("files/covers/1003_204.jpg"))).header("Content-Type"),
              "image/jpeg");
}
