#include "CatalogueGenerator.h"

#include <QDir>
#include <QFileInfo>

#include "CoverArt.h"
#include "FlacWriter.h"
#include "MusicSynth.h"

namespace {

struct AlbumPlan {
    qint64 id;
    const char* title;
    const char* artist;
    const char* released;
    const char* blurb;
    SynthFormat format;
    std::vector<const char*> trackNames;
};

const std::vector<AlbumPlan>& albumPlans() {
    static const std::vector<AlbumPlan> plans = {
        {1001,
         "Harbour Lights",
         "The Quiet Tides",
         "2026-11-02",
         "Warm guitars and a slow tide of piano, recorded in one evening.",
         {44100, 16},
         {"Low Water", "Rain / Shine", "Lantern Walk"}},
        {1002,
         "夜航 Night Voyage",
         "林晓 Lin Xiao",
         "2026-11-16",
         "A late-night suite for strings and synthesizer.",
         {48000, 24},
         {"启程 Departure", "星图 Star Chart", "归港 Homecoming"}},
        {1003,
         "Paper Orchestra",
         "Mara Okafor",
         "2026-11-30",
         "Chamber pieces folded from small motifs.",
         {96000, 24},
         {"Origami", "Crease & Fold", "Unfolding"}},
        {1004,
         "Salt and Cedar",
         "Lumen Quartet",
         "2026-12-07",
         "A string quartet in high resolution, close-miked.",
         {192000, 24},
         {"Cedar", "Salt", "Driftwood"}},
    };
    return plans;
}

double trackSeconds(CataloguePlan plan, qint64 albumId, int number) {
    const auto variation = double((albumId * 7 + number * 13) % 10);
    if (plan == CataloguePlan::Small) return 3.0 + variation / 5.0;  // 3 to 4.8 s
    return 125.0 + variation * 9.0;                                  // 125 to 206 s
}

int tracksPerAlbum(CataloguePlan plan) {
    return plan == CataloguePlan::Small ? 2 : 3;
}

bool isComplete(const QString& dataDirectory, const Catalogue& catalogue) {
    const QString files = dataDirectory + QStringLiteral("/files/");
    for (const CatalogueAlbum& album : catalogue.albums) {
        if (!QFileInfo::exists(files + album.cover60) || !QFileInfo::exists(files + album.cover204))
            return false;
        for (const CatalogueTrack& track : album.tracks) {
            if (QFileInfo(files + track.file).size() != track.fileSize) return false;
        }
    }
    return !catalogue.albums.empty();
}

}  // namespace

QString planName(CataloguePlan plan) {
    return plan == CataloguePlan::Small ? QStringLiteral("small") : QStringLiteral("demo");
}

std::optional<CataloguePlan> planFromName(const QString& name) {
    if (name == u"small") return CataloguePlan::Small;
    if (name == u"demo") return CataloguePlan::Demo;
    return std::nullopt;
}

CatalogueGeneration ensureCatalogue(const QString& dataDirectory, CataloguePlan plan,
                                    const std::function<void(const QString&)>& progress) {
    const QString indexPath = dataDirectory + QStringLiteral("/catalogue.json");
    if (auto existing = Catalogue::load(indexPath);
        existing && existing->plan == planName(plan) && isComplete(dataDirectory, *existing))
        return {existing, {}};

    const QString files = dataDirectory + QStringLiteral("/files");
    Catalogue catalogue;
    catalogue.plan = planName(plan);
    for (const AlbumPlan& albumPlan : albumPlans()) {
        CatalogueAlbum album{albumPlan.id,
                             QString::fromUtf8(albumPlan.title),
                             QString::fromUtf8(albumPlan.artist),
                             QString::fromLatin1(albumPlan.released),
                             QString::fromUtf8(albumPlan.blurb),
                             QStringLiteral("covers/%1_60.jpg").arg(albumPlan.id),
                             QStringLiteral("covers/%1_204.jpg").arg(albumPlan.id),
                             {}};
        if (!QDir().mkpath(files + QStringLiteral("/covers")) ||
            !writeCoverArt(files + QStringLiteral("/covers"), album.id,
                           std::uint64_t(album.id) * 2654435761ULL))
            return {std::nullopt,
                    QStringLiteral("cannot write the covers of album %1").arg(album.id)};

        const QString albumDirectory = QStringLiteral("albums/%1").arg(album.id);
        QDir().mkpath(files + u'/' + albumDirectory);
        for (int number = 1; number <= tracksPerAlbum(plan); ++number) {
            CatalogueTrack track;
            track.id = album.id * 100 + number;
            track.number = number;
            track.name = QString::fromUtf8(albumPlan.trackNames[std::size_t(number - 1)]);
            track.file =
                albumDirectory + QStringLiteral("/%1.flac").arg(number, 2, 10, QLatin1Char('0'));
            track.sampleRate = albumPlan.format.sampleRate;
            track.bitsPerSample = albumPlan.format.bitsPerSample;
            const double seconds = trackSeconds(plan, album.id, number);
            progress(QStringLiteral("generating %1 (%2/%3, %4 s)")
                         .arg(track.file)
                         .arg(track.bitsPerSample)
                         .arg(track.sampleRate)
                         .arg(seconds, 0, 'f', 1));

            MusicSynth synth(std::uint64_t(track.id), albumPlan.format, seconds);
            const FlacTags tags{track.name.toStdString(), album.artist.toStdString(),
                                album.title.toStdString(), number};
            const FlacWriteResult written =
                writeFlac((files + u'/' + track.file).toStdString(), synth, albumPlan.format, tags);
            if (!written.ok) return {std::nullopt, QString::fromStdString(written.error)};
            track.fileSize = written.fileSize;
            track.seconds = qint64(seconds + 0.5);
            track.bitrateKbps = qint64(double(written.fileSize) * 8.0 / seconds / 1000.0);
            album.tracks.push_back(track);
        }
        catalogue.albums.push_back(std::move(album));
    }
    if (!catalogue.save(indexPath))
        return {std::nullopt, QStringLiteral("cannot write %1").arg(indexPath)};
    return {catalogue, {}};
}
