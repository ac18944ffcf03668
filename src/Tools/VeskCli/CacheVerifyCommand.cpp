/*
 * Runs "cache verify": everythingKept gathers each cached track from the download store and each
 * ".vesk" file in the play-cache folder, run passes every path to verifyFlacFile, and outcome
 * turns the verdict into words. Results are printed and flushed one line at a time, then tallied
 * by verdict into a summary. With fix, a file that is not proven is removed through the store when
 * it has a track, or deleted from disk otherwise.
 */
#include "CacheVerifyCommand.h"

#include <QDir>
#include <QFile>

#include <cstdio>

#include "Downloads/RVDownloadManager.h"
#include "Engine/Decode/FlacVerifier.h"
#include "TerminalAlerts.h"

namespace {

// One file to verify; whether cachedTrack is set decides how a failed file is removed.
struct Kept {
    QString label;
    QString path;
    OnlineItemPtr cachedTrack;  // none: a play-cache copy
};

// Store tracks come first, then play-cache copies sorted by file name.
QList<Kept> everythingKept(const RVDownloadManager& downloads, const QString& playCacheDirectory) {
    QList<Kept> kept;
    for (const OnlineItemPtr& track : downloads.downloadedItems())
        kept.append({QStringLiteral("cached track %1 \"%2\"").arg(track->musicid).arg(track->name),
                     downloads.cachedFileOf(*track), track});
    const QFileInfoList copies =
        QDir(playCacheDirectory).entryInfoList({QStringLiteral("*.vesk")}, QDir::Files, QDir::Name);
    for (const QFileInfo& copy : copies)
        kept.append({QStringLiteral("play cache %1").arg(copy.fileName()), copy.filePath(), {}});
    return kept;
}

QString outcome(const FlacProof& proof) {
    switch (proof.verdict) {
        case FlacProof::Verdict::Proven:
            return QStringLiteral("proven (%1)").arg(proof.checked);
        case FlacProof::Verdict::Damaged:
            return QStringLiteral("damaged: %1 (checked %2)").arg(proof.problem, proof.checked);
        case FlacProof::Verdict::Unreadable:
            break;
    }
    return QStringLiteral("unreadable: %1 (checked %2)").arg(proof.problem, proof.checked);
}

}  // namespace

CacheVerifyCommand::CacheVerifyCommand(RVDownloadManager& downloads, TerminalAlerts& alerts,
                                       QString playCacheDirectory)
    : m_downloads(downloads),
      m_alerts(alerts),
      m_playCacheDirectory(std::move(playCacheDirectory)) {}

int CacheVerifyCommand::run(bool fix) {
    const QList<Kept> kept = everythingKept(m_downloads, m_playCacheDirectory);
    if (kept.isEmpty()) {
        std::printf("nothing cached to verify\n");
        return 0;
    }
    // Set even without fix, so any question asked through these alerts while removing is answered
    // yes instead of waiting on the terminal.
    m_alerts.setAssumeYes(true);  // --fix was the confirmation
    int counts[3] = {0, 0, 0};    // by verdict
    int removed = 0;
    for (qsizetype i = 0; i < kept.size(); ++i) {
        const Kept& file = kept[i];
        const FlacProof proof = verifyFlacFile(file.path);
        // The verdict's integer value indexes counts, one slot per verdict.
        ++counts[int(proof.verdict)];
        QString line = QStringLiteral("[%1/%2] %3: %4")
                           .arg(i + 1)
                           .arg(kept.size())
                           .arg(file.label, outcome(proof));
        if (fix && proof.verdict != FlacProof::Verdict::Proven) {
            bool gone = false;
            if (file.cachedTrack) {
                m_downloads.deleteDownloadedItem({file.cachedTrack});
                // Removal is judged by whether the store still holds the track afterwards.
                gone = !m_downloads.isDownloadedItem(*file.cachedTrack);
            } else {
                gone = QFile::remove(file.path);
            }
            removed += gone ? 1 : 0;
            line += gone ? QStringLiteral("; removed") : QStringLiteral("; could not be removed");
        }
        std::printf("%s\n", qPrintable(line));
        std::fflush(stdout);
    }
    const int failed =
        counts[int(FlacProof::Verdict::Damaged)] + counts[int(FlacProof::Verdict::Unreadable)];
    std::printf("%lld verified: %d proven, %d damaged, %d unreadable%s\n",
                static_cast<long long>(kept.size()), counts[int(FlacProof::Verdict::Proven)],
                counts[int(FlacProof::Verdict::Damaged)],
                counts[int(FlacProof::Verdict::Unreadable)],
                fix ? qPrintable(QStringLiteral(", %1 removed").arg(removed)) : "");
    std::fflush(stdout);
    // Without fix, removed stays 0, so any damaged or unreadable file gives 1. With fix, 2
    // failures and 2 removals give 0, while 2 failures and 1 removal give 1 and "1 cached file is
    // not proven whole".
    if (failed == removed) return 0;
    std::fprintf(stderr, "vesk-cli: %d cached file%s not proven whole%s\n", failed - removed,
                 failed - removed == 1 ? " is" : "s are",
                 fix ? "" : "; \"cache verify --fix\" removes them");
    return 1;
}
