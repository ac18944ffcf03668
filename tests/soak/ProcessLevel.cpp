/*
 * Reads this process's thread count, descriptor count and memory through sampleProcess, and can
 * wait for those counts to settle once Qt's global pool has finished its tasks. It can also list
 * threads by name and descriptors by kind from /proc/self. levelNow takes a single sample, and
 * idleLevel repeats it until the thread and descriptor pair stops changing. holdings feeds
 * /proc/self/task and /proc/self/fd entries through threadName and descriptorName, then folds the
 * names with counted.
 */
#include "ProcessLevel.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QThreadPool>

#include <unistd.h>

#include "ProcessSample.h"
#include "ServiceTest.h"

namespace {

// Counts equal names and joins them in the QMap's key order, so {"b", "a", "b"} gives "a, b x2";
// an empty list gives an empty string.
std::string counted(const QStringList& names) {
    QMap<QString, int> counts;
    for (const QString& name : names) ++counts[name];
    QStringList parts;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        parts << (it.value() > 1 ? QStringLiteral("%1 x%2").arg(it.key()).arg(it.value())
                                 : it.key());
    return parts.join(QStringLiteral(", ")).toStdString();
}

QString threadName(const QString& taskFolder) {
    QFile comm(taskFolder + QStringLiteral("/comm"));
    // Gives an empty name when the comm file cannot be opened, as when the thread ended after the
    // directory was listed.
    return comm.open(QIODevice::ReadOnly) ? QString::fromUtf8(comm.readAll().trimmed()) : QString();
}

// "socket:[123]" and "pipe:[45]" by kind; "anon_inode:[eventfd]" and paths whole.
QString descriptorName(const QString& link) {
    char target[256];
    // readlink does not terminate the text, so the length it returns bounds the string. A failure
    // (-1) is clamped to zero and yields an empty name, which holdings skips. Targets longer than
    // the buffer come back cut at 256 bytes.
    const ssize_t length = ::readlink(QFile::encodeName(link).constData(), target, sizeof target);
    const QString named = QString::fromUtf8(target, std::max<ssize_t>(0, length));
    // "socket:[123]" ends in ']' and keeps only "socket", so equal kinds fold together in counted;
    // anon_inode targets and plain paths are kept whole.
    return named.endsWith(u']') && !named.startsWith(QStringLiteral("anon_inode"))
               ? named.section(u':', 0, 0)
               : named;
}

}  // namespace

std::string Level::text() const {
    return QStringLiteral("%1 threads, %2 fds, RSS %3 KB, private %4 KB")
        .arg(threads)
        .arg(fds)
        .arg(rssKb)
        .arg(privateKb)
        .toStdString();
}

// nullopt when sampleProcess gives nothing; otherwise its four figures.
std::optional<Level> levelNow() {
    const auto sample = sampleProcess(::getpid());
    if (!sample) return std::nullopt;
    return Level{sample->threads, sample->fds, sample->rssKb, sample->privateKb};
}

std::optional<Level> idleLevel(int steadyMs) {
    // Waits for queued pool tasks to finish before sampling, so running tasks do not keep the
    // counts moving.
    QThreadPool::globalInstance()->waitForDone();
    std::optional<Level> level;
    // The wait may run to four times the steady span: with 6000 ms, up to 24000 ms.
    const bool steady = waitUntilSteady(
        [&] {
            level = levelNow();
            // A failed read gives the fixed pair (-1, -1) and leaves `level` empty, so the result
            // is nullopt even if that pair is judged steady.
            return level ? std::pair(level->threads, level->fds) : std::pair(-1, -1);
        },
        steadyMs, 4 * steadyMs);
    return steady ? level : std::nullopt;
}

std::string holdings() {
    QStringList threads;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        threads << threadName(tasks.filePath(task));
    QStringList fds;
    const QDir open(QStringLiteral("/proc/self/fd"));
    for (const QString& fd : open.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
        if (const QString name = descriptorName(open.filePath(fd)); !name.isEmpty())
            fds << name;  // the listing's own descriptor is gone by now
    return "threads: " + counted(threads) + "; fds: " + counted(fds);
}
