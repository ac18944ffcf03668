#pragma once
// vesk-cli's "cache verify": decodes every cached track of the signed-in user
// and every complete copy in their play cache (".vesk" in the play-temp
// folder) to prove it whole, printing one line per file as it goes and a
// summary. With `fix`, what fails is removed: a cached track leaves the store
// and the disk as "cache remove" does, a play-cache copy is deleted.
// Main thread; blocks while it decodes; owns nothing beyond the call.

#include <QString>

class RVDownloadManager;
class TerminalAlerts;

class CacheVerifyCommand {
public:
    CacheVerifyCommand(RVDownloadManager& downloads, TerminalAlerts& alerts,
                       QString playCacheDirectory);

    // The exit code: 0 when nothing damaged or unreadable is left, 1 otherwise.
    int run(bool fix);

private:
    RVDownloadManager& m_downloads;
    TerminalAlerts& m_alerts;
    QString m_playCacheDirectory;
};
