// vesk-cli: a headless player over the same core as the desktop client.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTcpSocket>
#include <QUrl>

#include <unistd.h>

#include <cstdio>
#include <iostream>

#include "App/Wiring/Wiring.h"
#include "CliOptions.h"
#include "CliSession.h"
#include "Common/PlaylistText.h"
#include "Engine/Output/PulseSink.h"
#include "Engine/Output/SinkChoice.h"
#include "Platform/PropertyList.h"
#include "Playback/RVPlayList.h"
#include "Playback/RVPlayer.h"

namespace {

int fail(const QString& message, int code) {
    std::cerr << "vesk-cli: " << message.toStdString() << std::endl;
    return code;
}

bool reachable(const QString& base) {
    const QUrl url(base);
    QTcpSocket socket;
    socket.connectToHost(url.host(), quint16(url.port(80)));
    return socket.waitForConnected(3000);
}

QString readPlaylist(const QString& file, QString* error) {
    QFile input;
    const bool opened = file == u"-" ? input.open(stdin, QIODevice::ReadOnly)
                                     : (input.setFileName(file), input.open(QIODevice::ReadOnly));
    if (!opened) {
        *error = QStringLiteral("cannot read %1").arg(file);
        return {};
    }
    return QString::fromUtf8(input.readAll());
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QString error;
    const auto options = CliOptions::parse(app.arguments(), &error);
    if (!options) {
        std::cerr << "vesk-cli: " << error.toStdString() << "\n\n"
                  << CliOptions::usage().toStdString();
        return 2;
    }
    // --sink wins over $VESK_AUDIO_SINK; without either, PulseAudio.
    QString sinkChoice = options->sink.isEmpty() ? effectiveSinkSetting(QString()) : options->sink;
    if (!sinkMakerFor(sinkChoice, &error)) return fail(error, 2);

    const QString text = readPlaylist(options->playlistFile, &error);
    if (!error.isEmpty()) return fail(error, 2);

    Wiring::Options wiringOptions = Wiring::Options::fromEnvironment();
    RVConfig::Setup& setup = wiringOptions.config;
    if (!options->dataDirectory.isEmpty()) setup.dataRoot = options->dataDirectory;
    QDir().mkpath(setup.dataRoot);
    if (!options->service.isEmpty()) {
        setup.installPlistPath = setup.dataRoot + QStringLiteral("/Install.plist");
        PropertyList::writeFile(setup.installPlistPath,
                                QVariantMap{{QStringLiteral("veskhost"), options->service},
                                            {QStringLiteral("loginhost"), options->service}});
    }

    // No audio server: play on, paced, into nothing, and say so.
    if (sinkChoice.isEmpty() || sinkChoice.startsWith(QStringLiteral("pulse"))) {
        PulseSink probe(sinkChoice.section(u':', 1));
        if (!probe.open({44100, 2, SampleFormat::S16}, &error)) {
            std::cerr << "vesk-cli: " << error.toStdString()
                      << "; playing into a paced capture sink instead" << std::endl;
            sinkChoice = QStringLiteral("capture");
        }
    }
    wiringOptions.makeSink = sinkMakerFor(sinkChoice);

    Wiring wiring(std::move(wiringOptions));
    wiring.installShared();
    RVConfig& config = wiring.config();

    const ParsedPlaylist playlist = parsePlaylistText(text, config.downloadMusicPath());
    if (playlist.tracks.isEmpty())
        return fail(QStringLiteral("the play list holds no track lines"), 2);
    if (!reachable(config.apiveskHost()))
        return fail(QStringLiteral("the service at %1 cannot be reached").arg(config.apiveskHost()),
                    3);
    if (!wiring.startLocalTrackServer())
        return fail(QStringLiteral("the local track server did not start"), 1);
    wiring.startReachability();

    RVPlayer& player = wiring.player();
    if (options->mode) player.setPlayMode(quint64(*options->mode));
    player.setVolume(options->volume);
    wiring.queue().setListArrayWithArray(playlist.tracks);
    CliSession session(
        player, wiring.queue(), options->quiet,
        options->playlistFile != u"-");  // stdin carries commands unless it carried the list
    session.start(playlist.position);
    return app.exec();
}
