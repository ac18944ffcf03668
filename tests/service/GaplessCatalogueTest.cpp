// The gapless album of the generated catalogue: three FLAC files that decode,
// end to end, to the one continuous piece, and the reuse of a catalogue made
// before the album existed.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numeric>
#include <vector>

#include "Catalogue/CatalogueGenerator.h"
#include "Catalogue/ChordDrone.h"
#include "FlacProbe.h"

namespace {

constexpr int kBytesPerSample = 3;  // 24-bit, as FlacProbe lays it out
constexpr int kChannels = 2;

// A small catalogue made once for the tests of this file; the tests that change it repair it.
const QString& catalogueFolder() {
    static QTemporaryDir dir;
    static const bool made =
        ensureCatalogue(dir.path(), CataloguePlan::Small, [](auto&&) {}).catalogue.has_value();
    EXPECT_TRUE(made);
    static const QString path = dir.path();
    return path;
}

Catalogue loadCatalogue() {
    return Catalogue::load(catalogueFolder() + QStringLiteral("/catalogue.json")).value();
}

QString filePath(const CatalogueTrack& track) {
    return catalogueFolder() + QStringLiteral("/files/") + track.file;
}

std::int32_t sampleAt(const QByteArray& pcm, qint64 index) {
    const auto* p =
        reinterpret_cast<const std::uint8_t*>(pcm.constData()) + index * kBytesPerSample;
    const std::int32_t raw = p[0] | (p[1] << 8) | (p[2] << 16);
    return (raw ^ 0x800000) - 0x800000;  // sign-extends 24 bits
}

// The STREAMINFO's largest block size.
int maxBlockSize(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return 0;
    const QByteArray head = file.read(16);
    return (uchar(head[10]) << 8) | uchar(head[11]);
}

// Root mean square of `frames` frames from `firstFrame`, as a share of full scale.
double rms(const QByteArray& pcm, qint64 firstFrame, qint64 frames) {
    double sum = 0;
    for (qint64 i = firstFrame * kChannels; i < (firstFrame + frames) * kChannels; ++i)
        sum += std::pow(sampleAt(pcm, i) / double(1 << 23), 2);
    return std::sqrt(sum / double(frames * kChannels));
}

QByteArray renderedPiece(qint64 frames) {
    ChordDrone piece({48000, 24}, frames, 0, frames);
    std::vector<std::int32_t> samples(std::size_t(frames * kChannels));
    EXPECT_EQ(piece.render(samples.data(), int(frames)), frames);
    QByteArray bytes;
    bytes.reserve(qsizetype(samples.size()) * kBytesPerSample);
    for (const std::int32_t s : samples)
        bytes.append(char(s & 0xFF)).append(char((s >> 8) & 0xFF)).append(char((s >> 16) & 0xFF));
    return bytes;
}

}  // namespace

TEST(GaplessAlbum, ItsTracksDecodeEndToEndToTheOneContinuousPiece) {
    const Catalogue catalogue = loadCatalogue();
    const CatalogueAlbum* album = catalogue.album(kGaplessAlbumId);
    ASSERT_NE(album, nullptr);
    const std::vector<std::int64_t> planned = gaplessTrackFrames(CataloguePlan::Small);
    ASSERT_EQ(album->tracks.size(), planned.size());
    EXPECT_FALSE(album->cover204.isEmpty());

    QByteArray joined;
    std::vector<qint64> cuts;  // the frame where each following track begins
    for (std::size_t i = 0; i < planned.size(); ++i) {
        const CatalogueTrack& track = album->tracks[i];
        QByteArray pcm;
        const auto probe = probeFlac(filePath(track), &pcm);
        ASSERT_TRUE(probe) << track.file.toStdString();
        EXPECT_EQ(probe->sampleRate, 48000);
        EXPECT_EQ(probe->bitsPerSample, 24);
        EXPECT_EQ(probe->pcmMd5, probe->streamInfoMd5);
        EXPECT_EQ(probe->frames, planned[i]);
        const int blockSize = maxBlockSize(filePath(track));
        ASSERT_GT(blockSize, 0);
        EXPECT_NE(probe->frames % blockSize, 0) << "the cut would fall between blocks";
        joined += pcm;
        cuts.push_back(joined.size() / (kBytesPerSample * kChannels));
    }
    cuts.pop_back();

    const qint64 pieceFrames = std::accumulate(planned.begin(), planned.end(), qint64(0));
    const QByteArray piece = renderedPiece(pieceFrames);
    ASSERT_EQ(joined.size(), piece.size());
    const auto [mismatch, unused] = std::mismatch(joined.begin(), joined.end(), piece.begin());
    EXPECT_EQ(mismatch, joined.end())
        << "first different sample at frame "
        << (mismatch - joined.begin()) / (kBytesPerSample * kChannels);

    for (const qint64 cut : cuts) {  // loud on both sides: a gap or a fade would be heard
        EXPECT_GT(rms(joined, cut - 480, 480), 0.05) << "before the cut at " << cut;
        EXPECT_GT(rms(joined, cut, 480), 0.05) << "after the cut at " << cut;
    }
}

// An earlier catalogue is extended or repaired: only the albums it lacks or
// whose files are damaged are made again.
TEST(CatalogueReuse, MakesOnlyTheAlbumsThatAreMissingOrDamaged) {
    const QString index = catalogueFolder() + QStringLiteral("/catalogue.json");
    struct Case {
        const char* name;
        std::function<void()> change;
        QSet<QString> remade;
    };
    const std::vector<Case> cases = {
        {"untouched", [] {}, {}},
        {"made before the gapless album",
         [&] {
             Catalogue older = loadCatalogue();
             std::erase_if(older.albums,
                           [](const CatalogueAlbum& a) { return a.id == kGaplessAlbumId; });
             ASSERT_TRUE(older.save(index));
             ASSERT_TRUE(QDir(catalogueFolder() + QStringLiteral("/files/albums/1005"))
                             .removeRecursively());
         },
         {QStringLiteral("albums/1005")}},
        {"a track cut short",
         [] {
             QFile file(filePath(loadCatalogue().album(1002)->tracks.back()));
             ASSERT_TRUE(file.resize(file.size() / 2));
         },
         {QStringLiteral("albums/1002")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.change();
        QSet<QString> remade;
        const CatalogueGeneration again =
            ensureCatalogue(catalogueFolder(), CataloguePlan::Small, [&](const QString& line) {
                remade.insert(line.section(u' ', 1, 1).section(u'/', 0, 1));
            });
        ASSERT_TRUE(again.catalogue) << again.error.toStdString();
        EXPECT_EQ(remade, c.remade);
        EXPECT_EQ(again.catalogue->albums.size(), 5U);
        EXPECT_EQ(loadCatalogue().toJson(), again.catalogue->toJson());
    }
}
