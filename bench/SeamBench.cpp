// The seams of gapless playback: the stand-in's gapless album (one continuous
// piece cut into three tracks inside FLAC blocks) played back to back,
// recorded where a listener would hear it and measured against the tracks'
// own PCM (decoded by the flac tool) with SeamMeasure. One line a player:
// frames inserted and lost at each seam, and whether the rest is exact.
//
// mpv plays to the null sink of a private PipeWire whose allowed rates include
// the tracks' rate, and the sink's monitor is recorded; where that cannot run
// (or with --ao-pcm), mpv writes its output to a file instead, and the line
// says which. Without mpv or flac it says so and stops. vesk-cli plays the
// album from the stand-in the same way to the monitor, and into its device-like
// capture sink (which plays zeros wherever the player leaves it starving).
//
// Usage: vesk_seam_bench [--ao-pcm] [--vesk-cli PATH] [A.flac B.flac ...]
// (FLAC files of one format, played in that order, instead of the album; PATH:
// another build of vesk-cli to measure, e.g. an older one).

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QtEndian>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

#include "Catalogue/Catalogue.h"
#include "Catalogue/CatalogueGenerator.h"
#include "Engine/AudioFormat.h"
#include "Engine/Output/SignalPathVerdict.h"
#include "Eventually.h"
#include "MonitorRecorder.h"
#include "PipeWireServer.h"
#include "SeamMeasure.h"
#include "ServiceProcess.h"

namespace {

// Sleeps in the event loop (the recorder reads there): the players need the processors.
template <typename Condition>
bool waitFor(Condition condition, int timeoutMs) {
    return eventuallyAsleep(condition, timeoutMs, 50);
}

struct Run {
    bool ok = false;
    QString output;  // standard output, or why it failed
};

Run run(const QString& program, const QStringList& arguments, int timeoutMs = 60000) {
    QProcess process;
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(program, arguments);
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        return {false, program + QStringLiteral(" did not finish")};
    }
    const bool ok = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    return {ok, QString::fromLocal8Bit(ok ? process.readAllStandardOutput()
                                          : process.readAllStandardError())};
}

bool installed(const QString& program) {
    return !QStandardPaths::findExecutable(program).isEmpty();
}

// The gapless album's files in the data folder of a running stand-in.
std::optional<QStringList> gaplessAlbumFiles(const ServiceProcess& service, QString* error) {
    const QString data = service.dataDirectory() + QStringLiteral("/data");
    const auto catalogue = Catalogue::load(data + QStringLiteral("/catalogue.json"));
    const CatalogueAlbum* album = catalogue ? catalogue->album(kGaplessAlbumId) : nullptr;
    if (album == nullptr) {
        *error = QStringLiteral("the stand-in's catalogue has no gapless album");
        return std::nullopt;
    }
    QStringList files;
    for (const CatalogueTrack& track : album->tracks)
        files << data + QStringLiteral("/files/") + track.file;
    return files;
}

// The format in a FLAC file's STREAMINFO; nothing when it is no FLAC file.
std::optional<AudioFormat> flacFormat(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray head = file.read(4 + 4 + 34);
    if (head.size() < 42 || !head.startsWith("fLaC") || (head[4] & 0x7F) != 0) return std::nullopt;
    const auto byte = [&](int i) { return quint32(quint8(head[8 + i])); };
    const int rate = int((byte(10) << 12) | (byte(11) << 4) | (byte(12) >> 4));
    const int channels = int((byte(12) >> 1) & 0x07) + 1;
    const int bits = int(((byte(12) & 0x01) << 4) | (byte(13) >> 4)) + 1;
    if (bits != 16 && bits != 24) return std::nullopt;
    return AudioFormat{rate, channels, bits == 16 ? SampleFormat::S16 : SampleFormat::S24In3};
}

// Little-endian PCM of 2 or 3 bytes a sample, by the flac tool.
std::optional<QByteArray> decoded(const QString& path) {
    QProcess flac;
    flac.setStandardInputFile(QProcess::nullDevice());
    flac.start(QStringLiteral("flac"),
               {QStringLiteral("-d"), QStringLiteral("-s"), QStringLiteral("-c"),
                QStringLiteral("--force-raw-format"), QStringLiteral("--endian=little"),
                QStringLiteral("--sign=signed"), path});
    if (!flac.waitForFinished(60000) || flac.exitCode() != 0) return std::nullopt;
    return flac.readAllStandardOutput();
}

QStringList mpvArguments() {
    return {QStringLiteral("--no-config"),    QStringLiteral("--no-video"),
            QStringLiteral("--really-quiet"), QStringLiteral("--gapless-audio=yes"),
            QStringLiteral("--volume=100"),   QStringLiteral("--replaygain=no")};
}

// What pactl says of the stream and the sink while mpv plays ("s32le 2ch 48000Hz").
QString serverFormats() {
    const auto specOf = [](const QString& listing, int column) {
        const QStringList lines = listing.split(u'\n', Qt::SkipEmptyParts);
        return lines.isEmpty() ? QString() : lines.first().split(u'\t').value(column);
    };
    QString stream;
    waitFor(
        [&] {
            stream = specOf(
                run(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("short"),
                                              QStringLiteral("sink-inputs")})
                    .output,
                4);
            return !stream.isEmpty();
        },
        5000);
    const QString sink =
        specOf(run(QStringLiteral("pactl"),
                   {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sinks")})
                   .output,
               3);
    const auto rateOf = [](const QString& format) { return format.section(u' ', 2, 2); };
    const QString resampled =
        !stream.isEmpty() && rateOf(stream) != rateOf(sink)
            ? QStringLiteral(": PipeWire resamples %1 to %2").arg(rateOf(stream), rateOf(sink))
            : QString();
    return QStringLiteral("stream %1, sink %2%3")
        .arg(stream.isEmpty() ? QStringLiteral("?") : stream, sink, resampled);
}

// A player to the private PipeWire's null sink, recorded at its monitor.
std::optional<QByteArray> playToMonitor(const QString& program, const QStringList& arguments,
                                        const AudioFormat& format, QString* note, QString* error) {
    PipeWireServer server;
    if (!server.start(error, pipeWireRatesDropIn())) return std::nullopt;
    MonitorRecorder recorder;
    if (!recorder.start(QStringLiteral("testsink.monitor"), format, error)) return std::nullopt;
    QProcess player;
    player.setStandardInputFile(QProcess::nullDevice());
    player.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    player.start(program, arguments);
    *note = serverFormats();
    if (!waitFor([&] { return player.state() == QProcess::NotRunning; }, 120000) ||
        player.exitCode() != 0) {
        *error = program + QStringLiteral(" did not play to the PipeWire sink");
        player.kill();
        player.waitForFinished();
        return std::nullopt;
    }
    // The monitor runs behind the sink: the end is in once half a second of
    // the silence after it is.
    const qsizetype silence = qsizetype(format.sampleRate / 2) * format.bytesPerFrame();
    const auto endHeard = [&] {
        const QByteArray& so = recorder.recorded();
        qsizetype zeros = 0;
        while (zeros < so.size() && so[so.size() - 1 - zeros] == 0) ++zeros;
        return zeros >= silence && zeros < so.size();
    };
    if (!waitFor(endHeard, 15000)) {
        *error = QStringLiteral("the monitor did not record the end");
        return std::nullopt;
    }
    return recorder.stop();
}

// The data of a WAV file in `format`: 32-bit samples are taken as 24 bits on
// top, which only holds when their low byte is zero.
std::optional<QByteArray> wavData(const QByteArray& wav, const AudioFormat& format,
                                  QString* error) {
    qsizetype at = 12;
    int bits = 0;
    while (at + 8 <= wav.size()) {
        const QByteArray id = wav.mid(at, 4);
        const qsizetype length = qFromLittleEndian<quint32>(wav.constData() + at + 4);
        if (id == "fmt ") bits = qFromLittleEndian<quint16>(wav.constData() + at + 8 + 14);
        if (id == "data") {
            const QByteArray data = wav.mid(at + 8, length);
            if (bits == format.bytesPerSample() * 8) return data;
            if (bits != 32 || format.sampleFormat != SampleFormat::S24In3) break;
            QByteArray packed;
            packed.reserve(data.size() / 4 * 3);
            for (qsizetype i = 0; i + 4 <= data.size(); i += 4) {
                if (data[i] != 0) {
                    *error =
                        QStringLiteral("mpv wrote more than 24 bits: it converted the samples");
                    return std::nullopt;
                }
                packed.append(data.constData() + i + 1, 3);
            }
            return packed;
        }
        at += 8 + length + (length & 1);
    }
    *error = QStringLiteral("mpv wrote %1-bit samples for a %2-bit source")
                 .arg(bits)
                 .arg(format.bytesPerSample() * 8);
    return std::nullopt;
}

// mpv's own output, written to a file as fast as it decodes.
std::optional<QByteArray> playToFile(const QStringList& files, const QString& folder,
                                     const AudioFormat& format, QString* error) {
    const QString output = folder + QStringLiteral("/mpv.wav");
    const Run played = run(QStringLiteral("mpv"),
                           mpvArguments() << QStringLiteral("--ao=pcm")
                                          << QStringLiteral("--ao-pcm-file=") + output << files);
    QFile wav(output);
    if (!played.ok || !wav.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("mpv did not write its output: ") + played.output;
        return std::nullopt;
    }
    return wavData(wav.readAll(), format, error);
}

// The tracks to play, each decoded; nothing, with the reason, when a file is
// no 16- or 24-bit FLAC file of the first one's format.
struct Tracks {
    QStringList files;
    AudioFormat format;
    std::vector<QByteArray> pcm;
};

std::optional<Tracks> decodeTracks(const QStringList& files, QString* error) {
    Tracks tracks{files, flacFormat(files.first()).value_or(AudioFormat{}), {}};
    for (const QString& file : files) {
        const std::optional<QByteArray> pcm = decoded(file);
        if (tracks.format.sampleRate == 0 || flacFormat(file) != tracks.format || !pcm) {
            *error =
                file + QStringLiteral(" is no 16- or 24-bit FLAC file of the first one's format");
            return std::nullopt;
        }
        tracks.pcm.push_back(*pcm);
    }
    return tracks;
}

// mpv's line: how its output was taken, and the seams in it.
QString mpvLine(const Tracks& tracks, const SeamMeasure& measure, bool toFile,
                const QString& folder) {
    QString error;
    QString note;
    std::optional<QByteArray> heard;
    if (!toFile && installed(QStringLiteral("parec")) && installed(QStringLiteral("pactl"))) {
        heard = playToMonitor(QStringLiteral("mpv"),
                              mpvArguments() << QStringLiteral("--ao=pulse")
                                             << QStringLiteral("--audio-device=pulse/testsink")
                                             << tracks.files,
                              tracks.format, &note, &error);
        if (heard)
            return QStringLiteral("seam mpv(monitor): %1 (%2)")
                .arg(measure.measure(*heard).describe(), note);
        std::printf("monitor not available (%s): mpv writes to a file instead\n",
                    qPrintable(error));
    }
    heard = playToFile(tracks.files, folder, tracks.format, &error);
    if (!heard) return QStringLiteral("seam mpv(ao-pcm): not measured, ") + error;
    return QStringLiteral("seam mpv(ao-pcm): %1 (mpv's output as written, not played)")
        .arg(measure.measure(*heard).describe());
}

// vesk-cli playing the stand-in's album (`playlist`) with `sink`.
QStringList veskArguments(const QString& playlist, const QString& serviceUrl, const QString& sink,
                          const QString& data) {
    return {QStringLiteral("play"),   playlist, QStringLiteral("--service"), serviceUrl,
            QStringLiteral("--sink"), sink,     QStringLiteral("--data"),    data,
            QStringLiteral("--quiet")};
}

// vesk's lines: the album streamed from the stand-in, heard at the PipeWire
// monitor as mpv was, and in its device-like capture sink.
QStringList veskLines(const QString& cli, const Tracks& tracks, const SeamMeasure& measure,
                      const ServiceProcess& service, const QString& folder) {
    const QString playlist =
        service.dataDirectory() + QStringLiteral("/data/playlists/%1.txt").arg(kGaplessAlbumId);
    QStringList lines;
    QString error;
    QString note;
    if (installed(QStringLiteral("parec")) && installed(QStringLiteral("pactl"))) {
        const auto heard = playToMonitor(
            cli,
            veskArguments(playlist, service.baseUrl(), QStringLiteral("pulse:testsink"),
                          folder + QStringLiteral("/vesk-monitor")),
            tracks.format, &note, &error);
        lines << (heard ? QStringLiteral("seam vesk(monitor): %1 (%2)")
                              .arg(measure.measure(*heard).describe(), note)
                        : QStringLiteral("seam vesk(monitor): not measured, ") + error);
    }
    const QString capture = folder + QStringLiteral("/vesk.pcm");
    const Run played =
        run(cli,
            veskArguments(playlist, service.baseUrl(), QStringLiteral("device-capture:") + capture,
                          folder + QStringLiteral("/vesk-capture")),
            120000);
    QFile file(capture);
    if (!played.ok || !file.open(QIODevice::ReadOnly)) {
        lines << QStringLiteral("seam vesk(device-capture): not measured, ") +
                     played.output.trimmed();
        return lines;
    }
    lines << QStringLiteral("seam vesk(device-capture): %1")
                 .arg(measure.measure(file.readAll()).describe());
    return lines;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList files = app.arguments().mid(1);
    const bool toFile = files.removeAll(QStringLiteral("--ao-pcm")) > 0;
    QString cli = QStringLiteral(VESK_CLI_PATH);
    if (const qsizetype at = files.indexOf(QStringLiteral("--vesk-cli")); at >= 0) {
        cli = files.value(at + 1);
        files.remove(at, std::min<qsizetype>(2, files.size() - at));
    }
    for (const char* tool : {"mpv", "flac"}) {
        if (!installed(QString::fromLatin1(tool))) {
            std::printf("seam mpv: skipped, %s is not installed\n", tool);
            return 0;
        }
    }
    // PipeWire's session manager wants a session bus: without one, the bench runs again in its own.
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS") &&
        installed(QStringLiteral("dbus-run-session")))
        return QProcess::execute(
            QStringLiteral("dbus-run-session"),
            QStringList{QStringLiteral("--"), app.applicationFilePath()} + app.arguments().mid(1));
    QString error;
    ServiceProcess service;
    const bool fromService = files.isEmpty();
    if (fromService) {
        const auto album =
            service.start({}, &error) ? gaplessAlbumFiles(service, &error) : std::nullopt;
        if (!album) {
            std::fprintf(stderr, "seam: no gapless album from the stand-in: %s\n",
                         qPrintable(error));
            return 1;
        }
        files = *album;
    }
    if (files.size() < 2) {
        std::fprintf(stderr, "usage: vesk_seam_bench [--ao-pcm] [A.flac B.flac ...]\n");
        return 2;
    }
    const std::optional<Tracks> tracks = decodeTracks(files, &error);
    if (!tracks) {
        std::fprintf(stderr, "seam: %s\n", qPrintable(error));
        return 1;
    }
    QStringList lengths;
    for (const QByteArray& pcm : tracks->pcm)
        lengths << QString::number(pcm.size() / tracks->format.bytesPerFrame());
    std::printf("seam: %lld tracks of %s, %s frames\n", qlonglong(files.size()),
                qPrintable(tracks->format.describe()),
                qPrintable(lengths.join(QStringLiteral(" + "))));

    const SeamMeasure measure(tracks->pcm, tracks->format.bytesPerFrame());
    QTemporaryDir folder;
    std::printf("%s\n", qPrintable(mpvLine(*tracks, measure, toFile, folder.path())));
    if (!fromService) return 0;  // files of one's own: vesk streams only the stand-in's
    for (const QString& line : veskLines(cli, *tracks, measure, service, folder.path()))
        std::printf("%s\n", qPrintable(line));
    return 0;
}
