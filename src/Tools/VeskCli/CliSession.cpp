/*
 * Drives command-line playback: start asks the player for the first track and starts a half-second
 * timer whose showStatus draws the status line and ends the application once playback is over.
 * Player signals feed m_everPlayed and m_failures, the two values the exit code depends on.
 * Commands typed on standard input arrive through readStdinCommands and go to handleCommand, which
 * maps each letter to a player call.
 */
#include "CliSession.h"

#include <QCoreApplication>

#include <unistd.h>

#include <cstdio>

#include "Playback/RVPlayList.h"
#include "Playback/RVPlayer.h"
#include "StdinCommands.h"
#include "Strings/Additions.h"

CliSession::CliSession(RVPlayer& player, const RVPlayList& queue, bool quiet,
                       bool commandsFromStdin)
    : m_player(player), m_queue(queue), m_quiet(quiet), m_terminal(isatty(STDOUT_FILENO) != 0) {
    m_tick.setInterval(500);
    connect(&m_player, &MediaPlayer::playbackStateChanged, this,
            [this] { m_everPlayed = m_everPlayed || m_player.isPlaying(); });
    connect(&m_tick, &QTimer::timeout, this, &CliSession::showStatus);
    connect(&m_player, &RVPlayer::trackFailed, this,
            [this](const QString& title, const QString& reason, TrackFailure::Kind kind) {
                ++m_failures;
                // On a terminal the status line has no newline yet, so one is printed first to
                // keep the message off it.
                std::fprintf(stderr, "%svesk-cli: \"%s\" could not be played: %s (%s)\n",
                             m_terminal && !m_quiet ? "\n" : "", qPrintable(title),
                             qPrintable(TrackFailure::words(kind)), qPrintable(reason));
            });
    if (commandsFromStdin)
        m_input =
            readStdinCommands(this, [this](const QString& command) { handleCommand(command); });
}

void CliSession::start(qint64 position) {
    m_player.playItemIndex(position, true);
    m_tick.start();
}

void CliSession::handleCommand(const QString& line) {
    // The first word is the command and the rest, trimmed, is its argument: "s 90" gives "s" and
    // "90".
    const QString command = line.section(u' ', 0, 0);
    const QString argument = line.section(u' ', 1).trimmed();
    if (command == u"p") {
        m_player.playOrPause();
    } else if (command == u"n") {
        m_player.playItemNext(true);
    } else if (command == u"b") {
        m_player.playItemPrevious(true);
    } else if (command == u"s") {
        const double total = double(m_player.totalTime.get());
        // Seeks by fraction: 90 seconds into a 180-second track gives 0.5; with no known length
        // the command is ignored.
        if (total > 0) m_player.seekItemPositionWith(argument.toDouble() / total);
    } else if (command == u"m") {
        const int mode = argument.toInt();
        // Out-of-range modes are ignored; a non-number reads as 0.
        if (mode >= 0 && mode <= 3) m_player.setPlayMode(quint64(mode));
    } else if (command == u"v") {
        m_player.setVolume(argument.toFloat());
    } else if (command == u"q") {
        QCoreApplication::exit(0);
    } else {
        std::fprintf(stderr, "\nunknown command \"%s\" (p, n, b, s SECONDS, m MODE, v VOLUME, q)\n",
                     qPrintable(line));
    }
}

QString CliSession::status() const {
    const OnlineItemPtr track = m_queue.currentMediaItem();
    if (!track) return QStringLiteral("stopped");
    const SignalPath path = m_player.signalPath();
    const QString route = path.sinkName.isEmpty()
                              ? QString()
                              : QStringLiteral("  [%1 → %2%3]")
                                    .arg(path.source.describe(), path.sinkName,
                                         path.converted ? QStringLiteral(", converted")
                                                        : QStringLiteral(", bit-perfect"));
    // The first arg call fills %1 to %6, and the next two fill %7 and %8; a progress of 0.42 shows
    // as 42 followed by a percent sign.
    return QStringLiteral("%1 %2 — %3  %4/%5  %6  %7%%8")
        .arg(m_player.bIsPlaying.get() ? QStringLiteral("▶") : QStringLiteral("❚❚"), track->name,
             track->artist, Additions::getTimeStringFromSecond(m_player.currentTime.get()),
             Additions::getTimeStringFromSecond(m_player.totalTime.get()),
             m_player.downloadSpeed.get())
        .arg(int(m_player.progress.get() * 100))
        .arg(route);
}

void CliSession::showStatus() {
    // Playback is over when nothing is playing, no track address is set and no download for
    // playback is running.
    const bool over = !m_player.bIsPlaying.get() && m_player.mediaAddress().isEmpty() &&
                      !m_player.downloadingForPlay.get();
    if (!m_quiet) {
        const QString text = status();
        if (m_terminal) {
            std::printf("\r\033[K%s", qPrintable(text));
            std::fflush(stdout);
        } else if (text.section(u' ', 0, 3) != m_lastShown.section(u' ', 0, 3)) {
            std::printf("%s\n", qPrintable(text));  // one line per change of track or state
            std::fflush(stdout);
        }
        m_lastShown = text;
    }
    if (over) {
        if (m_terminal && !m_quiet) std::printf("\n");
        // Exit 0 needs at least one track to have played and none to have failed.
        QCoreApplication::exit(m_everPlayed && m_failures == 0 ? 0 : 1);
    }
}
