#pragma once
// vesk-cli beside the window for the whole soak: signed in on a data root of
// its own, it plays one album in list repeat into a paced capture file and
// is sent, every few seconds, what a listener types ("n", a seek, "p" twice,
// a play-mode change). At the end it is told to quit and its file goes
// through the stream check. Main thread; start() and finish() block for the
// sign-in and the quit.

#include <QObject>
#include <QProcess>
#include <QStringList>
#include <QTimer>

class StreamCheck;

class CliSoak : public QObject {
public:
    CliSoak(QString serviceUrl, QString folder, QString albumList);
    ~CliSoak() override;

    bool start(QString* error);

    struct Outcome {
        QStringList failures;
        int commandsSent = 0;
    };
    Outcome finish(StreamCheck& check);

private:
    QStringList common() const;
    void sendNext();

    QString m_serviceUrl;
    QString m_folder;
    QString m_albumList;
    QProcess m_play;
    QTimer m_commands;
    int m_sent = 0;
};
