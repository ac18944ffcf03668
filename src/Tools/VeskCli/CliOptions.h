#pragma once
// Command line of vesk-cli.

#include <QString>

#include <optional>

struct CliOptions {
    enum class Command {
        Play,
        CacheAdd,
        CacheList,
        CachePause,
        CacheResume,
        CacheRemove,
        CacheVerify,
        Login,
        Logout,
        WhoAmI
    };
    Command command = Command::Play;
    QString playlistFile;  // "-" for standard input
    QString cacheTarget;   // a track id, or "all" for resume
    QString account;       // login: the user name or mobile number
    QString service;       // base address of the service, e.g. http://127.0.0.1:8470/
    QString sink;          // as VESK_AUDIO_SINK
    QString dataDirectory;
    std::optional<int> mode;
    // How long a download outage is ridden out beyond the audio on disk; none: as shipped.
    std::optional<int> outageGraceMs;
    float volume = 1.0F;  // full volume: samples untouched
    bool quiet = false;
    bool assumeYes = false;  // deletions need no confirmation
    bool fix = false;        // cache verify: remove what is not proven whole

    bool needsService() const {
        return command == Command::CacheAdd || command == Command::CacheResume;
    }

    static QString usage();
    static std::optional<CliOptions> parse(const QStringList& arguments, QString* error);
};
