/*
 * Drives the download manager for a command-line caching run and reports the result on stdout.
 * add() and resume() queue and start tasks and collect them in m_session. run() then calls tick()
 * every 500 ms and on each download-finish notification. tick() counts items that have left the
 * queue as cached and drops them from the session, then draws a progress line. Once nothing is
 * waiting or downloading, it prints a summary and exits the application. list(), remove() and
 * pause() are one-shot commands that print and return an exit code.
 */
#include "CacheSession.h"

#include <QCoreApplication>

#include <unistd.h>

#include <cstdio>

#include "Downloads/RVDownloadManager.h"
#include "StdinCommands.h"
#include "TerminalAlerts.h"

namespace {

// Decimal megabytes with one place, so 1234567 bytes gives "1.2 MB".
QString megabytes(qint64 bytes) {
    return QString::number(double(bytes) / 1'000'000.0, 'f', 1) + QStringLiteral(" MB");
}

// Every state other than waiting, downloading or paused is reported as "failed".
QString stateName(quint64 state) {
    switch (state) {
        case DownloadItemInfo::Waiting:
            return QStringLiteral("waiting");
        case DownloadItemInfo::Downloading:
            return QStringLiteral("caching");
        case DownloadItemInfo::Paused:
            return QStringLiteral("paused");
        default:
            return QStringLiteral("failed");
    }
}

bool running(const DownloadItemInfo& item) {
    const quint64 state = item.downloadType.get();
    return state == DownloadItemInfo::Waiting || state == DownloadItemInfo::Downloading;
}

}  // namespace

// Carriage-return redraws and line clearing are used only when stdout is a terminal.
CacheSession::CacheSession(RVDownloadManager& downloads, TerminalAlerts& alerts, bool quiet)
    : m_downloads(downloads),
      m_alerts(alerts),
      m_quiet(quiet),
      m_terminal(isatty(STDOUT_FILENO) != 0) {
    // Ticks start only with run(), not at construction.
    m_tick.setInterval(500);
    connect(&m_tick, &QTimer::timeout, this, &CacheSession::tick);
}

void CacheSession::add(const QList<OnlineItemPtr>& tracks) {
    QList<DownloadItemPtr> items;
    for (const OnlineItemPtr& track : tracks) {
        auto item = std::make_shared<DownloadItemInfo>();
        item->itemInfo = track;
        items.append(item);
    }
    m_downloads.addDownloadItemWithArray(items);
    for (const OnlineItemPtr& track : tracks) {
        // Tracks the manager did not queue have no task; these are counted as already cached.
        if (const DownloadItemPtr queued = taskOf(QString::number(track->musicid))) {
            // Only tasks that are neither waiting nor downloading are started, so a task already
            // in progress is not restarted.
            if (!running(*queued)) m_downloads.startDownloadItem({queued});
            if (!m_session.contains(queued)) m_session.append(queued);
        } else {
            ++m_cached;  // cached before this run
        }
    }
    run();
}

bool CacheSession::resume(const QString& target) {
    QList<DownloadItemPtr> items;
    if (target == u"all") {
        items = m_downloads.downloadItems();
    } else if (const DownloadItemPtr item = taskOf(target)) {
        items.append(item);
    }
    if (items.isEmpty()) return false;
    m_downloads.startDownloadItem(items);
    m_session = items;
    run();
    return true;
}

void CacheSession::run() {
    // Finish notifications trigger an extra tick, so a completed track is reported without waiting
    // for the timer.
    m_finishToken = NotificationCenter::defaultCenter().addObserver(
        RVDownloadFinishNotification, [this](const QVariantMap&) { tick(); });
    m_tick.start();
    // The first tick is queued, so it runs once the event loop is running rather than inside add()
    // or resume().
    QMetaObject::invokeMethod(this, &CacheSession::tick, Qt::QueuedConnection);
}

void CacheSession::takeCommandsFromStdin() {
    m_input = readStdinCommands(this, [this](const QString& command) { handleCommand(command); });
}

void CacheSession::handleCommand(const QString& line) {
    const QString command = line.section(u' ', 0, 0);
    // Everything after the first space is the id, trimmed, so "pause  123 " gives "123".
    const QString id = line.section(u' ', 1).trimmed();
    const DownloadItemPtr item = taskOf(id);
    if (command == u"remove") {
        // remove is handled before the task check because it also accepts ids of already cached
        // tracks.
        m_alerts.setAssumeYes(true);  // typing the command was the confirmation
        remove(id);
        return;
    }
    // Pause and resume need a queued task; an unknown id or verb only prints the usage line.
    if (!item || (command != u"pause" && command != u"resume")) {
        std::fprintf(stderr,
                     "\nvesk-cli: \"%s\": expected pause ID, resume ID or remove ID of a task\n",
                     qPrintable(line));
        return;
    }
    if (command == u"pause") {
        m_downloads.pauseDownloadItem({item});
    } else {
        m_downloads.startDownloadItem({item});
    }
    if (!m_session.contains(item)) m_session.append(item);
}

void CacheSession::tick() {
    const QList<DownloadItemPtr>& queued = m_downloads.downloadItems();
    int failed = 0;
    int waiting = 0;
    // The loop walks backwards because removeAt shortens the list behind the index.
    for (qsizetype i = m_session.size() - 1; i >= 0; --i) {
        const DownloadItemPtr& item = m_session[i];
        if (queued.contains(item)) {
            failed += item->downloadType.get() == DownloadItemInfo::Failed ? 1 : 0;
            waiting += running(*item) ? 1 : 0;
            continue;
        }
        const OnlineItemInfo& track = *item->itemInfo;
        // An item that left the queue without being downloaded, for example after a remove, is
        // dropped from the session without being counted.
        if (m_downloads.isDownloadedItem(track)) {
            ++m_cached;
            m_cachedBytes += track.totalSize;
            if (!m_quiet)
                std::printf("%scached %lld \"%s\" (%lld bytes)\n", m_terminal ? "\r\033[K" : "",
                            static_cast<long long>(track.musicid), qPrintable(track.name),
                            static_cast<long long>(track.totalSize));
        }
        // Failed items stay in the session, so they later count as unfinished.
        m_session.removeAt(i);
    }
    if (!m_quiet && m_terminal && waiting > 0)
        std::printf("\r\033[K%s", qPrintable(progressLine()));
    std::fflush(stdout);
    // Paused and failed items alone do not keep the session running.
    if (waiting > 0) return;
    const qsizetype unfinished = m_session.size();
    if (m_terminal && !m_quiet) std::printf("\r\033[K");
    // "Not finished" excludes failed items. For example, a session left with one failed and one
    // paused item prints "1 failed, 1 not finished" and exits with 1.
    std::printf("%d cached, %d failed, %lld not finished\n", m_cached, failed,
                static_cast<long long>(unfinished - failed));
    std::fflush(stdout);
    // The exit code is 0 only when every session item left the queue.
    QCoreApplication::exit(unfinished == 0 ? 0 : 1);
}

QString CacheSession::progressLine() const {
    // Tracks finished in this run add their full size to both sides, so the total grows toward the
    // whole.
    qint64 written = m_cachedBytes;  // the session's finished tracks count in the whole
    qint64 expected = m_cachedBytes;
    qint64 speed = 0;
    QString current;
    for (const DownloadItemPtr& item : m_session) {
        const RVDownloadProgressModel& progress = *item->progressModel;
        written += progress.totalBytesWritten;
        // When the expected size is not known yet, the track's flacfilesize is used as the
        // estimate.
        expected += progress.totalBytesExpectedToWrite > 0 ? progress.totalBytesExpectedToWrite
                                                           : item->itemInfo->flacfilesize;
        if (item->downloadType.get() != DownloadItemInfo::Downloading) continue;
        speed += progress.downloadSpeed;
        // The current-track part names only the first downloading item; its percentage is
        // truncated to an integer.
        if (current.isEmpty())
            current = QStringLiteral("%1 %2% %3/s")
                          .arg(item->itemInfo->name)
                          .arg(int(progress.downloadProgress.get() * 100))
                          .arg(megabytes(progress.downloadSpeed));
    }
    return QStringLiteral("%1 | all: %2 of %3, %4/s")
        .arg(current, megabytes(written), megabytes(expected), megabytes(speed));
}

DownloadItemPtr CacheSession::taskOf(const QString& id) const {
    for (const DownloadItemPtr& item : m_downloads.downloadItems())
        if (QString::number(item->itemInfo->musicid) == id) return item;
    return nullptr;
}

OnlineItemPtr CacheSession::cachedTrackOf(const QString& id) const {
    for (const OnlineItemPtr& track : m_downloads.downloadedItems())
        if (QString::number(track->musicid) == id) return track;
    return nullptr;
}

int CacheSession::list() const {
    std::printf("caching (%lld):\n", static_cast<long long>(m_downloads.downloadItems().size()));
    for (const DownloadItemPtr& item : m_downloads.downloadItems()) {
        const RVDownloadProgressModel& progress = *item->progressModel;
        std::printf("  %lld  %-7s  %s of %s (%d%%)  %s — %s\n",
                    static_cast<long long>(item->itemInfo->musicid),
                    qPrintable(stateName(item->downloadType.get())),
                    qPrintable(megabytes(progress.totalBytesWritten)),
                    qPrintable(megabytes(progress.totalBytesExpectedToWrite)),
                    int(progress.downloadProgress.get() * 100), qPrintable(item->itemInfo->name),
                    qPrintable(item->itemInfo->artist));
    }
    std::printf("cached (%lld):\n", static_cast<long long>(m_downloads.downloadedItems().size()));
    for (const OnlineItemPtr& track : m_downloads.downloadedItems())
        std::printf("  %lld  %s  %s  %s — %s\n", static_cast<long long>(track->musicid),
                    qPrintable(megabytes(track->totalSize)), qPrintable(track->downloadTime),
                    qPrintable(track->name), qPrintable(track->artist));
    return 0;
}

int CacheSession::remove(const QString& id) {
    // The ids of tasks and cached tracks are both looked up, tasks first.
    const qsizetype before =
        m_downloads.downloadItems().size() + m_downloads.downloadedItems().size();
    if (const DownloadItemPtr item = taskOf(id)) {
        m_downloads.deleteDownloadItem({item});
    } else if (const OnlineItemPtr track = cachedTrackOf(id)) {
        m_downloads.deleteDownloadedItem({track});
    } else {
        std::fprintf(stderr, "vesk-cli: no task or cached track has the id %s\n", qPrintable(id));
        return 2;
    }
    // Success is judged by whether the combined count went down, since the delete calls return
    // nothing shown here.
    const bool removed =
        m_downloads.downloadItems().size() + m_downloads.downloadedItems().size() < before;
    std::printf("%s %s\n", qPrintable(id), removed ? "removed" : "kept");
    // Exit codes are 0 when removed, 1 when kept and 2 for an unknown id.
    return removed ? 0 : 1;
}

int CacheSession::pause(const QString& id) const {
    const DownloadItemPtr item = taskOf(id);
    if (!item) {
        std::fprintf(stderr, "vesk-cli: no task has the id %s\n", qPrintable(id));
        return 2;
    }
    // Nothing caches in the background between runs: a task not being cached
    // by a running session stays where it is, paused.
    std::printf("%s paused at %s of %s\n", qPrintable(id),
                qPrintable(megabytes(item->progressModel->totalBytesWritten)),
                qPrintable(megabytes(item->progressModel->totalBytesExpectedToWrite)));
    return 0;
}
