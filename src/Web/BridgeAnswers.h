#pragma once
// What the script bridge answers at once to a page's query commands, as the
// client's state is now: play status, playing track id, IP address and the
// held user. Main thread.

#include <QString>

#include <optional>

class RVConfig;
class RVPlayList;
class RVPlayer;
namespace rvsync {
class UserManager;
}

struct BridgeAnswers {
    QString playStatus = QStringLiteral("status=paused");
    QString playId;             // empty without a current track
    std::optional<QString> ip;  // none: the command answers nothing
    QString user;  // "uid=…&name=…&pwd=…&sid=…&nickname=…&showname=…&logo=…"

    static BridgeAnswers from(RVPlayer& player, RVPlayList& queue, RVConfig& config,
                              rvsync::UserManager& users);
    QString toJson() const;
};
