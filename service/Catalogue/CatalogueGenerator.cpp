/*
 * Builds or refreshes the generated catalogue from a fixed list of album plans. For each plan it
 * keeps the album a previous run left, when its title, track count, covers and file sizes still
 * match. Otherwise it writes fresh covers and FLAC tracks, made per track by MusicSynth or, for
 * the gapless album, as consecutive ChordDrone slices of one piece. The first failing album ends
 * the run with its error, and catalogue.json is rewritten only when the result differs from what
 * was loaded.
 */
#include "CatalogueGenerator.h"

#include <QDir>
#include <QFileInfo>

#include <memory>
#include <numeric>

#include "ChordDrone.h"
#include "CoverArt.h"
#include "FlacWriter.h"
#include "MusicSynth.h"

namespace {

// One album to generate; its id also fixes the cover names, the album folder and the ids of its
// tracks.
struct AlbumPlan {
    qint64 id;
    const char* title;
    const char* artist;
    const char* released;
    const char* blurb;
    SynthFormat format;
    std::vector<const char*> trackNames;
    bool gapless = false;
};

// Built once on first call; its order is the order of the albums in the catalogue.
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
        {kGaplessAlbumId,
         "Unbroken Line",
         "Meridian Drone Ensemble",
         "2026-12-14",
         "One held chord in three movements, played without a break between them.",
         {48000, 24},
         {"Threshold", "Held Breath", "Afterglow"},
         true},
    };
    return plans;
}

// Deterministic length of a non-gapless track, where variation is 0 to 9. For album 1001 track 2,
// (7007 + 26) % 10 = 3, giving 3.6 s in the small plan and 152 s in the demo plan.
double trackSeconds(CataloguePlan plan, qint64 albumId, int number) {
    const auto variation = double((albumId * 7 + number * 13) % 10);
    if (plan == CataloguePlan::Small) return 3.0 + variation / 5.0;  // 3 to 4.8 s
    return 125.0 + variation * 9.0;                                  // 125 to 206 s
}

int trackCount(CataloguePlan plan, const AlbumPlan& album) {
    // The gapless album has one track per frame count, whatever the plan.
    if (album.gapless) return int(gaplessTrackFrames(plan).size());
    return plan == CataloguePlan::Small ? 2 : 3;
}

struct TrackAudio {
    std::unique_ptr<PcmSource> source;
    double seconds;
};

TrackAudio trackAudio(CataloguePlan plan, const AlbumPlan& album, int number, qint64 trackId) {
    if (!album.gapless) {
        const double seconds = trackSeconds(plan, album.id, number);
        return {std::make_unique<MusicSynth>(std::uint64_t(trackId), album.format, seconds),
                seconds};
    }
    // Track n starts at the sum of the n - 1 earlier counts, in a piece as long as all of them.
    // Small plan, track 2: it starts at 148801 and runs 150207 of 443019 frames, so 150207 / 48000
    // = 3.13 s.
    const std::vector<std::int64_t> frames = gaplessTrackFrames(plan);
    const auto cut = frames.begin() + (number - 1);
    const std::int64_t first = std::accumulate(frames.begin(), cut, std::int64_t(0));
    const std::int64_t piece = std::accumulate(frames.begin(), frames.end(), std::int64_t(0));
    return {std::make_unique<ChordDrone>(album.format, piece, first, *cut),
            double(*cut) / album.format.sampleRate};
}

// The album as an earlier run made it, when it is this plan's album and its files are all there.
std::optional<CatalogueAlbum> reusable(const std::optional<Catalogue>& existing,
                                       const QString& files, CataloguePlan plan,
                                       const AlbumPlan& albumPlan) {
    const CatalogueAlbum* album = existing ? existing->album(albumPlan.id) : nullptr;
    if (album == nullptr || album->title != QString::fromUtf8(albumPlan.title) ||
        int(album->tracks.size()) != trackCount(plan, albumPlan) ||
        !QFileInfo::exists(files + album->cover60) || !QFileInfo::exists(files + album->cover204))
        return std::nullopt;
    for (const CatalogueTrack& track : album->tracks) {
        // Catches a track file that was deleted, truncated or rewritten to another size since it
        // was recorded; files of equal size are not compared by content.
        if (QFileInfo(files + track.file).size() != track.fileSize) return std::nullopt;
    }
    return *album;
}

struct AlbumGeneration {
    std::optional<CatalogueAlbum> album;
    QString error;
};

AlbumGeneration generateAlbum(const QString& files, CataloguePlan plan, const AlbumPlan& albumPlan,
                              const std::function<void(const QString&)>& progress) {
    CatalogueAlbum album{albumPlan.id,
                         QString::fromUtf8(albumPlan.title),
                         QString::fromUtf8(albumPlan.artist),
                         QString::fromLatin1(albumPlan.released),
                         QString::fromUtf8(albumPlan.blurb),
                         QStringLiteral("covers/%1_60.jpg").arg(albumPlan.id),
                         QStringLiteral("covers/%1_204.jpg").arg(albumPlan.id),
                         {}};
    // The names writeCoverArt writes, "<id>_60.jpg" and "<id>_204.jpg", must match cover60 and
    // cover204 above; the seed comes from the album id, so covers repeat across runs.
    if (!QDir().mkpath(files + QStringLiteral("covers")) ||
        !writeCoverArt(files + QStringLiteral("covers"), album.id,
                       std::uint64_t(album.id) * 2654435761ULL))
        return {std::nullopt, QStringLiteral("cannot write the covers of album %1").arg(album.id)};

    const QString albumDirectory = QStringLiteral("albums/%1").arg(album.id);
    QDir().mkpath(files + albumDirectory);
    for (int number = 1; number <= trackCount(plan, albumPlan); ++number) {
        CatalogueTrack track;
        // Album id times 100 plus the number: album 1001 track 2 is 100102, stored as
        // "albums/1001/02.flac".
        track.id = album.id * 100 + number;
        track.number = number;
        track.name = QString::fromUtf8(albumPlan.trackNames[std::size_t(number - 1)]);
        track.file =
            albumDirectory + QStringLiteral("/%1.flac").arg(number, 2, 10, QLatin1Char('0'));
        track.sampleRate = albumPlan.format.sampleRate;
        track.bitsPerSample = albumPlan.format.bitsPerSample;
        const TrackAudio audio = trackAudio(plan, albumPlan, number, track.id);
        // One line per track before it is encoded, e.g. "generating albums/1001/01.flac (16/44100,
        // 3.0 s)".
        progress(QStringLiteral("generating %1 (%2/%3, %4 s)")
                     .arg(track.file)
                     .arg(track.bitsPerSample)
                     .arg(track.sampleRate)
                     .arg(audio.seconds, 0, 'f', 1));

        const FlacTags tags{track.name.toStdString(), album.artist.toStdString(),
                            album.title.toStdString(), number};
        const FlacWriteResult written =
            writeFlac((files + track.file).toStdString(), *audio.source, albumPlan.format, tags);
        if (!written.ok) return {std::nullopt, QString::fromStdString(written.error)};
        track.fileSize = written.fileSize;
        track.seconds = qint64(audio.seconds + 0.5);
        // seconds is rounded to whole seconds (3.6 becomes 4), but the bitrate uses the unrounded
        // length: 1,000,000 bytes over 4 s give 8,000,000 / 4 / 1000 = 2000 kbps.
        track.bitrateKbps = qint64(double(written.fileSize) * 8.0 / audio.seconds / 1000.0);
        album.tracks.push_back(track);
    }
    return {album, {}};
}

}  // namespace

// The counts also fix how many tracks the gapless album has and where the piece is cut; the demo
// counts total 12,960,019 frames, 270 s at 48 kHz.
std::vector<std::int64_t> gaplessTrackFrames(CataloguePlan plan) {
    // Odd counts: every block size a FLAC encoder picks is even, so each cut
    // falls inside a block (3.1 s + 1 frame and so on at 48 kHz).
    if (plan == CataloguePlan::Small) return {148'801, 150'207, 144'011};
    return {4'320'001, 3'840'007, 4'800'011};  // 90, 80 and 100 s
}

// The name stored as Catalogue::plan; planFromName reverses it by exact match and gives nothing
// for any other name.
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
    std::optional<Catalogue> existing = Catalogue::load(indexPath);
    // A catalogue of another plan is ignored as a whole, so switching plans regenerates every
    // album.
    if (existing && existing->plan != planName(plan)) existing.reset();

    const QString files = dataDirectory + QStringLiteral("/files/");
    Catalogue catalogue;
    catalogue.plan = planName(plan);
    // The new catalogue holds only the plan albums, in plan order; albums in the loaded one that
    // no plan names are not carried over.
    for (const AlbumPlan& albumPlan : albumPlans()) {
        if (auto kept = reusable(existing, files, plan, albumPlan)) {
            catalogue.albums.push_back(std::move(*kept));
            continue;
        }
        AlbumGeneration generated = generateAlbum(files, plan, albumPlan, progress);
        // Returns without saving, so the index on disk stays as it was.
        if (!generated.album) return {std::nullopt, generated.error};
        catalogue.albums.push_back(std::move(*generated.album));
    }
    // Skipping the save when nothing changed leaves the file untouched on a run that reused every
    // album.
    if ((!existing || existing->toJson() != catalogue.toJson()) && !catalogue.save(indexPath))
        return {std::nullopt, QStringLiteral("cannot write %1").arg(indexPath)};
    return {catalogue, {}};
}
