#pragma once
// Proves completed play downloads on worker threads before the play cache
// keeps them: the whole file is decoded and its signal compared with its MD5
// (see FlacVerifier). Each answer comes on the main thread, and only for the
// latest question about its file: asking again, or forget(), drops an answer
// still on its way (the file is being written anew). Main thread only;
// never blocks it.

#include <QHash>
#include <QObject>
#include <QString>

#include <functional>

#include "Engine/Decode/FlacVerifier.h"

class DownloadProof : public QObject {
    Q_OBJECT

public:
    using Answer = std::function<void(const QString& path, const FlacProof& proof)>;

    explicit DownloadProof(Answer answer, QObject* parent = nullptr);

    // The check starts after `delayMs`; it counts as pending from now on.
    void prove(const QString& path, int delayMs = 0);
    void forget(const QString& path);
    bool isPending(const QString& path) const { return m_pending.contains(path); }

private:
    void startCheck(const QString& path, quint64 question);

    Answer m_answer;
    quint64 m_asked = 0;
    QHash<QString, quint64> m_pending;  // the question each answer must belong to
};
