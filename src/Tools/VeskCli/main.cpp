// vesk-cli: a headless player over the same core as the desktop client.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTcpSocket>
#include <QUrl>

#include <unistd.h>

#include <cstdio>
#include <iostream>

#include "Account/RVClient.h"
#include "CliOptions.h"
#include "CliSession.h"
#include "Common/PlaybackState.h"
#include "Common/PlaylistText.h"
#include "Common/RVConfig.h"
#include "Common/RVPlayList.h"
#include "Common/RVPlayer.h"
#include "Core/WebServer/LocalTrackServer.h"
#include "Core/WebServer/RVPlayFileReader.h"
#include "Engine/Output/PulseSink.h"
#include "Engine/Output/SinkChoice.h"
#include "Platform/PropertyList.h"
#include "Platform/ReachabilityMonitor.h"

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
    if (!options->sink.isEmpty()) qputenv("VESK_AUDIO_SINK", options->sink.toUtf8());
    if (!sinkMakerFor(QString(), &error)) return fail(error, 2);

    const QString text = readPlaylist(options->playlistFile, &error);
    if (!error.isEmpty()) return fail(error, 2);

    RVConfig::Setup setup = RVConfig::Setup::fromEnvironment();
    if (!options->dataDirectory.isEmpty()) setup.dataRoot = options->dataDirectory;
    QDir().mkpath(setup.dataRoot);
    if (!options->service.isEmpty()) {
        setup.installPlistPath = setup.dataRoot + QStringLiteral("/Install.plist");
        PropertyList::writeFile(setup.installPlistPath,
                                QVariantMap{{QStringLiteral("veskhost"), options->service},
                                            {QStringLiteral("loginhost"), options->service}});
    }
    RVConfig& config = RVConfig::createShared(std::move(setup));

    const ParsedPlaylist playlist = parsePlaylistText(text, config.downloadMusicPath());
    if (playlist.tracks.isEmpty())
        return fail(QStringLiteral("the play list holds no track lines"), 2);
    if (!reachable(config.apiveskHost()))
        return fail(QStringLiteral("the service at %1 cannot be reached").arg(config.apiveskHost()),
                    3);

    // No audio server: play on, paced, into nothing, and say so.
    if (effectiveSinkSetting(QString()).startsWith(QStringLiteral("pulse"))) {
        PulseSink probe(effectiveSinkSetting(QString()).section(u':', 1));
        if (!probe.open({44100, 2, SampleFormat::S16}, &error)) {
            std::cerr << "vesk-cli: " << error.toStdString()
                      << "; playing into a paced capture sink instead" << std::endl;
            qputenv("VESK_AUDIO_SINK", "capture");
        }
    }

    LocalTrackServer server(config.containersCachesData(), RVPlayFileReader::shared());
    if (!server.start()) return fail(QStringLiteral("the local track server did not start"), 1);
    config.setLocalMusicURL(server.baseUrl());

    // networkUnreachable follows the service host; a failed request probes at once.
    const QUrl serviceUrl(config.apiveskHost());
    ReachabilityMonitor monitor(serviceUrl.host(), quint16(serviceUrl.port(80)),
                                [](bool reachable) { networkUnreachable() = !reachable; });
    monitor.start();
    RVClient::sharedClient().setTransportFailureObserver([&monitor] { monitor.probeNow(); });

    RVPlayer& player = RVPlayer::sharedRVPlayer();
    if (options->mode) player.setPlayMode(quint64(*options->mode));
    player.setVolume(options->volume);
    RVPlayList::sharedRVPlayList().setListArrayWithArray(playlist.tracks);
    CliSession session(
        player, options->quiet,
        options->playlistFile != u"-");  // stdin carries commands unless it carried the list
    session.start(playlist.position);
    return app.exec();
}
