/*
 * Gathers the playback state, device address and account as query-string-like texts, taken from
 * the player, queue, config and user manager. from() reads them all in one pass, and toJson()
 * writes them as one compact JSON object under fixed keys.
 */
#include "BridgeAnswers.h"

#include <QJsonDocument>
#include <QJsonObject>

#include "Account/UserManager.h"
#include "Common/RVConfig.h"
#include "Playback/RVPlayList.h"
#include "Playback/RVPlayer.h"

namespace {

// Store-review mode shows a fixed account of the same form (values of our own).
const QString kReviewUser = QStringLiteral(
    "uid=1000000001&name=vesk0&pwd=review00&sid=100000001&nickname=vesk0&showname=vesk0&logo=");

}  // namespace

BridgeAnswers BridgeAnswers::from(RVPlayer& player, RVPlayList& queue, RVConfig& config,
                                  rvsync::UserManager& users) {
    BridgeAnswers answers;
    answers.playStatus =
        player.isPlaying() ? QStringLiteral("status=play") : QStringLiteral("status=paused");
    // The play id is set only when the queue has a current track.
    if (const OnlineItemPtr track = queue.currentMediaItem())
        answers.playId = QStringLiteral("id=%1").arg(track->musicid);
    answers.ip = config.mDeviceIpAddr();
    if (config.isAppStoreReview().get()) {
        answers.user = kReviewUser;
    } else {
        const auto text = [](const std::string& value) { return QString::fromStdString(value); };
        // The nickname fills both nickname and showname, because %5 appears twice and arg replaces
        // each occurrence.
        answers.user =
            QStringLiteral("uid=%1&name=%2&pwd=%3&sid=%4&nickname=%5&showname=%5&logo=%6")
                .arg(text(users.uid()), text(users.name()), text(users.password()),
                     text(users.sid()), text(users.nickName()), text(users.photo()));
    }
    return answers;
}

QString BridgeAnswers::toJson() const {
    // With no address, hasIp is false and ip is written as an empty string, so the ip key is
    // always present.
    const QJsonObject object{{"playStatus", playStatus},
                             {"playId", playId},
                             {"hasIp", ip.has_value()},
                             {"ip", ip.value_or(QString())},
                             {"user", user}};
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}
