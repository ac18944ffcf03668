/*
 * Reads a process's state from /proc. status and smaps_rollup are parsed into maps from key to
 * number, which give RSS, threads and private memory. The fd folder listing gives the descriptor
 * count, and readlink targets give the timerfds and the descriptor kinds. mallinfo2 heap figures
 * are added only when the pid is this process. The task folders supply thread names and,
 * recursively, child processes.
 */
#include "ProcessSample.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QString>

#include <malloc.h>
#include <unistd.h>

namespace {

QString procPath(pid_t pid, const char* entry) {
    // procPath(42, "status") gives "/proc/42/status".
    return QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(entry));
}

// The figure after "key:" in a /proc file of "key: value kB" lines; nothing
// when the file cannot be read.
std::optional<QHash<QByteArray, qint64>> keyedFigures(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    QHash<QByteArray, qint64> figures;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const qsizetype colon = line.indexOf(':');
        // Lines with no colon or an empty key are skipped.
        if (colon <= 0) continue;
        // Takes the first word after the colon: "VmRSS:   1234 kB" gives 1234, while a line whose
        // first word is not a number, such as a name, is left out.
        const QList<QByteArray> words = line.mid(colon + 1).simplified().split(' ');
        bool ok = false;
        const qint64 value = words.value(0).toLongLong(&ok);
        if (ok) figures.insert(line.left(colon), value);
    }
    return figures;
}

// What a /proc link names as the kernel wrote it ("anon_inode:[timerfd]"):
// QFileInfo would turn that into a path.
QByteArray linkTarget(const QString& link) {
    char target[256];
    // readlink writes no terminating zero, so the length builds the array; targets over 256 bytes
    // are cut, and a failure (-1) gives an empty array.
    const ssize_t length = ::readlink(QFile::encodeName(link).constData(), target, sizeof target);
    return length > 0 ? QByteArray(target, length) : QByteArray();
}

}  // namespace

std::optional<ProcessSample> sampleProcess(pid_t pid) {
    const auto status = keyedFigures(procPath(pid, "status"));
    const auto rollup = keyedFigures(procPath(pid, "smaps_rollup"));
    // Both files are required; either one missing means no sample.
    if (!status || !rollup) return std::nullopt;
    ProcessSample sample;
    // A key that is absent reads as 0 through QHash::value.
    sample.rssKb = status->value("VmRSS");
    sample.threads = int(status->value("Threads"));
    sample.privateKb = rollup->value("Private_Clean") + rollup->value("Private_Dirty");
    const QDir fds(procPath(pid, "fd"));
    const QStringList entries =
        fds.entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System);
    // Listing a missing folder yields nothing, so this tells a process that is gone from one with
    // no descriptors.
    if (!fds.exists()) return std::nullopt;
    // mallinfo2 only describes the calling process's heap, so other pids keep -1.
    if (pid == ::getpid()) {
        const struct mallinfo2 heap = mallinfo2();
        // In use is the allocated chunks plus the mmapped blocks; held is the arena plus the
        // mmapped blocks; both are bytes divided by 1024.
        sample.heapInUseKb = qint64((heap.uordblks + heap.hblkhd) / 1024);
        sample.heapHeldKb = qint64((heap.arena + heap.hblkhd) / 1024);
    }
    sample.fds = int(entries.size());
    for (const QString& entry : entries)
        if (linkTarget(fds.filePath(entry)).endsWith("[timerfd]")) ++sample.timerFds;
    return sample;
}

QMap<QString, int> descriptorKinds(pid_t pid) {
    QMap<QString, int> kinds;
    const QDir fds(procPath(pid, "fd"));
    for (const QString& entry :
         fds.entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System)) {
        const QString target = QString::fromLocal8Bit(linkTarget(fds.filePath(entry)));
        // A target such as "socket:[1234]" is counted as "socket", while anon_inode targets keep
        // their full text.
        const qsizetype bracket = target.indexOf(u":[");
        // "socket:[1234]" and "pipe:[1234]" by kind; "anon_inode:[eventfd]" as it stands.
        ++kinds[bracket > 0 && !target.startsWith(u"anon_inode") ? target.left(bracket) : target];
    }
    return kinds;
}

QStringList threadNames(pid_t pid) {
    QStringList names;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    // Each task entry is one thread of the process.
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task) + QStringLiteral("/comm"));
        if (comm.open(QIODevice::ReadOnly)) names << QString::fromUtf8(comm.readAll().trimmed());
    }
    // Sorted so that two samples compare without depending on the order of the folder listing.
    names.sort();
    return names;
}

// Each thread lists the children it started: the web engine starts its
// processes from threads of its own.
QList<pid_t> descendantsOf(pid_t pid) {
    QList<pid_t> found;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile children(tasks.filePath(task) + QStringLiteral("/children"));
        if (!children.open(QIODevice::ReadOnly)) continue;
        // The children file is a space-separated list of pids; empty or non-numeric words fail
        // toInt and are skipped.
        for (const QByteArray& word : children.readAll().simplified().split(' ')) {
            bool ok = false;
            const pid_t child = pid_t(word.toInt(&ok));
            // Depth first: each child comes just before its own descendants.
            if (ok) found << child << descendantsOf(child);
        }
    }
    return found;
}
