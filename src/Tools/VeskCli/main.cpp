// vesk-cli: a headless player and track cache over the same core as the
// desktop client.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QUrl>

#include <iostream>

#include "AccountCommands.h"
#include "App/Wiring/Wiring.h"
#include "CacheSession.h"
#include "CacheVerifyCommand.h"
#include "CliOptions.h"
#include "CliSession.h"
#include "Common/PlaylistText.h"
#include "Desktop/MprisService.h"
#include "Downloads/RVDownloadManager.h"
#include "Engine/Output/PulseSink.h"
#include "Engine/Output/SinkChoice.h"
#include "Platform/HeapUpkeep.h"
#include "Playback/PlayCache.h"
#include "Playback/RVPlayList.h"
#include "Playback/RVPlayer.h"
#include "TerminalAlerts.h"

namespace {

using Command = CliOptions::Command;

// Writes the message with the tool's prefix to standard error and returns the given code, so
// callers can write `return fail(...)`; in this file 1 means a start-up failure, 2 bad input, and
// 3 an unreachable service.
int fail(const QString& message, int code) {
    std::cerr << "vesk-cli: " << message.toStdString() << std::endl;
    return code;
}

// A bare TCP connect to the base URL's host with a 3000 ms limit; nothing is sent. The port is the
// URL's own, or 80 when the URL names none.
bool reachable(const QString& base) {
    const QUrl url(base);
    QTcpSocket socket;
    socket.connectToHost(url.host(), quint16(url.port(80)));
    return socket.waitForConnected(3000);
}

// "-" means standard input, anything else a file path. On failure `error` gets a message and an
// empty string is returned; the content is decoded as UTF-8.
QString readPlaylist(const QString& file, QString* error) {
    QFile input;
    // The comma operator sets the file name before opening, so both branches end in a single open
    // call whose result decides success.
    const bool opened = file == u"-" ? input.open(stdin, QIODevice::ReadOnly)
                                     : (input.setFileName(file), input.open(QIODevice::ReadOnly));
    if (!opened) {
        *error = QStringLiteral("cannot read %1").arg(file);
        return {};
    }
    return QString::fromUtf8(input.readAll());
}

// Starts from the environment's settings and lets options override them: the data root, the outage
// grace period, and one service host that replaces both the API and the login hosts.
Wiring::Options wiringOptionsFor(const CliOptions& options) {
    Wiring::Options wiringOptions = Wiring::Options::fromEnvironment();
    RVConfig::Setup& setup = wiringOptions.config;
    if (!options.dataDirectory.isEmpty()) setup.dataRoot = options.dataDirectory;
    // The data root is created up front, whether it came from the environment or from
    // --data-directory.
    QDir().mkpath(setup.dataRoot);
    if (options.outageGraceMs) wiringOptions.transferPolicy.graceMs = *options.outageGraceMs;
    if (!options.service.isEmpty())
        setup.installDescription = QVariantMap{{QStringLiteral("veskhost"), options.service},
                                               {QStringLiteral("loginhost"), options.service}};
    return wiringOptions;
}

// --sink wins over $VESK_AUDIO_SINK; without either, PulseAudio, and with no
// audio server a paced capture sink (said so).
MediaPlayer::SinkFactory sinkFor(const CliOptions& options, QString* error) {
    QString sinkChoice = options.sink.isEmpty() ? effectiveSinkSetting(QString()) : options.sink;
    // This call only validates the choice and fills `error`; the factory is made again at the end
    // because the choice may still turn into "capture".
    if (!sinkMakerFor(sinkChoice, error)) return {};
    if (sinkChoice.isEmpty() || sinkChoice.startsWith(QStringLiteral("pulse"))) {
        // For "pulse:NAME" the part after the first colon names the device, e.g. "pulse:speakers"
        // probes "speakers"; plain "pulse" or an empty choice probes with an empty name.
        PulseSink probe(sinkChoice.section(u':', 1));
        QString problem;
        if (!probe.open({44100, 2, SampleFormat::S16}, &problem)) {
            std::cerr << "vesk-cli: " << problem.toStdString()
                      << "; playing into a paced capture sink instead" << std::endl;
            sinkChoice = QStringLiteral("capture");
        }
    }
    return sinkMakerFor(sinkChoice);
}

int play(const CliOptions& options, Wiring& wiring, const ParsedPlaylist& playlist) {
    // An unreachable service is fatal only when no track of the list can be played from local
    // files.
    if (!reachable(wiring.config().apiveskHost())) {
        // Offline: what is on disk plays; the rest is stepped over.
        const bool anyOnDisk = std::any_of(playlist.tracks.begin(), playlist.tracks.end(),
                                           [&](const OnlineItemPtr& track) {
                                               // A track counts as on disk when it is a finished
                                               // download or a complete copy held by the play
                                               // cache.
                                               return wiring.downloads().isDownloadedItem(*track) ||
                                                      wiring.playCache().holdsCompleteCopy(*track);
                                           });
        const QString problem = QStringLiteral("the service at %1 cannot be reached")
                                    .arg(wiring.config().apiveskHost());
        if (!anyOnDisk)
            return fail(problem + QStringLiteral(" and no track of the list is on disk"), 3);
        std::cerr << "vesk-cli: " << problem.toStdString() << "; playing what is on disk"
                  << std::endl;
    }
    // The local track server has to be up before the queue is filled and the session starts.
    if (!wiring.startLocalTrackServer())
        return fail(QStringLiteral("the local track server did not start"), 1);
    wiring.startReachability();
    RVPlayer& player = wiring.player();
    // The play mode is set only when given, the volume always.
    if (options.mode) player.setPlayMode(quint64(*options.mode));
    player.setVolume(options.volume);
    wiring.queue().setListArrayWithArray(playlist.tracks);
    CliSession session(
        player, wiring.queue(), options.quiet,
        options.playlistFile != u"-");  // stdin carries commands unless it carried the list
    // Media keys and desktop controls when there is a session bus; quietly none otherwise.
    MprisService mpris({&player, &wiring.queue(),
                        QStandardPaths::writableLocation(QStandardPaths::CacheLocation) +
                            QStringLiteral("/covers"),
                        {{}, [] { QCoreApplication::quit(); }, {}}});
    QString noBus;
    // A missing session bus only leaves its reason in noBus, which is not shown; playback goes on
    // without desktop controls.
    mpris.start(&noBus);
    session.start(playlist.position);
    // Runs until something calls QCoreApplication::quit, such as the desktop controls' quit
    // action.
    return QCoreApplication::exec();
}

int cache(const CliOptions& options, Wiring& wiring, TerminalAlerts& alerts,
          const ParsedPlaylist& playlist) {
    // List, pause, remove and verify work on local state only and return before the service is
    // probed.
    CacheSession session(wiring.downloads(), alerts, options.quiet);
    switch (options.command) {
        case Command::CacheList:
            return session.list();
        case Command::CachePause:
            return session.pause(options.cacheTarget);
        case Command::CacheRemove:
            return session.remove(options.cacheTarget);
        case Command::CacheVerify:
            return CacheVerifyCommand(wiring.downloads(), alerts, wiring.config().musicTempDir())
                .run(options.fix);
        default:
            break;
    }
    // Adding and resuming fetch from the service, so only they need it reachable.
    if (!reachable(wiring.config().apiveskHost()))
        return fail(QStringLiteral("the service at %1 cannot be reached")
                        .arg(wiring.config().apiveskHost()),
                    3);
    wiring.startReachability();
    // As in play: standard input can carry commands only when it did not carry the list.
    if (options.playlistFile != u"-") session.takeCommandsFromStdin();
    if (options.command == Command::CacheAdd) {
        session.add(playlist.tracks);
    } else if (!session.resume(options.cacheTarget)) {
        return fail(QStringLiteral("no unfinished task has the id %1").arg(options.cacheTarget), 2);
    }
    return QCoreApplication::exec();
}

}  // namespace

int main(int argc, char** argv) {
    HeapUpkeep::limitArenas();  // before any thread
    QCoreApplication app(argc, argv);
    // Help is recognised only as the first argument and before parsing, so it works even when the
    // rest would not parse.
    const QString first = app.arguments().value(1);
    if (first == u"--help" || first == u"-h") {
        std::cout << CliOptions::usage().toStdString();
        return 0;
    }
    QString error;
    const auto options = CliOptions::parse(app.arguments(), &error);
    if (!options) {
        std::cerr << "vesk-cli: " << error.toStdString() << "\n\n"
                  << CliOptions::usage().toStdString();
        return 2;
    }
    const bool withPlaylist =
        options->command == Command::Play || options->command == Command::CacheAdd;
    // Only play and cache add read a list; for every other command `text` stays empty.
    const QString text = withPlaylist ? readPlaylist(options->playlistFile, &error) : QString();
    if (!error.isEmpty()) return fail(error, 2);

    Wiring::Options wiringOptions = wiringOptionsFor(*options);
    // The alerts object is declared before `wiring`, which holds a pointer to it, so it is
    // destroyed after the wiring.
    TerminalAlerts alerts(options->assumeYes);
    wiringOptions.alerts = &alerts;
    if (options->command == Command::Play) {
        // Only playback needs an audio sink; an empty factory means the choice was invalid and
        // `error` says why.
        wiringOptions.makeSink = sinkFor(*options, &error);
        if (!wiringOptions.makeSink) return fail(error, 2);
    }
    Wiring wiring(std::move(wiringOptions));
    wiring.installShared();
    const bool account = options->command == Command::Login ||
                         options->command == Command::Logout || options->command == Command::WhoAmI;
    // Account commands return here, before telemetry starts and before the second sign-in attempt
    // below.
    if (account) {
        if (!reachable(wiring.config().apiveskHost()))
            return fail(QStringLiteral("the service at %1 cannot be reached")
                            .arg(wiring.config().apiveskHost()),
                        3);
        return AccountCommands::run(*options, wiring);
    }
    wiring.startTelemetry();
    AccountCommands::signInAgain(wiring);

    // Parsed even for commands without a list, where it yields no tracks; the empty check only
    // applies to commands that read one.
    const ParsedPlaylist playlist = parsePlaylistText(text, wiring.config().downloadMusicPath());
    if (withPlaylist && playlist.tracks.isEmpty())
        return fail(QStringLiteral("the play list holds no track lines"), 2);
    return options->command == Command::Play ? play(*options, wiring, playlist)
                                             : cache(*options, wiring, alerts, playlist);
}
