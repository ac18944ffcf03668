#pragma once
// Proves a completed play download on a worker thread before the play cache
// keeps it: the whole file is decoded and its signal compared with its MD5
// (see FlacVerifier). The answer comes on the main thread, and only for the
// latest file asked about: asking again, or cancel(), drops an answer still
// on its way. Main thread only; never blocks it.

#include <QObject>
#include <QString>

#include <functional>

#include "Engine/Decode/FlacVerifier.h"

class DownloadProof : public QObject {
    Q_OBJECT

public:
    using Answer = std::function<void(const QString& path, const FlacProof& proof)>;

    explicit DownloadProof(Answer answer, QObject* parent = nullptr);

    void prove(const QString& path);
    void cancel() { ++m_generation; }

private:
    Answer m_answer;
    quint64 m_generation = 0;
};
