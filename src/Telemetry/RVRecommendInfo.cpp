/*
 * Keeps the install-attribution identifier and its last check date in Preferences and asks the
 * attribution service for a new one when a check is due. RVRecommendInfo loads both values at
 * construction and answers whether a day has passed. RVRecommendManager builds the scrambled,
 * base64 query and sends it through RVClient. Its callback accepts an "ID=" answer, updating the
 * in-memory identifier and storing it with the current time.
 */
#include "RVRecommendInfo.h"

#include "Account/RVClient.h"
#include "Common/RVConfig.h"
#include "Core/Common/DolCode.h"
#include "Core/encoding_encrypt/base64/base64.h"
#include "Platform/InstalledInstance.h"
#include "Platform/Preferences.h"

namespace {

const QString kIdKey = QStringLiteral("NewRecommendId");
const QString kDateKey = QStringLiteral("NewRecommendIdCheckDate");
constexpr qint64 kSecondsBetweenChecks = 86'400;
constexpr int kBase64Capacity = 511;
constexpr qsizetype kLongestId = 127;

}  // namespace

// An empty Clock falls back to the system time; tests pass their own.
RVRecommendInfo::RVRecommendInfo(Preferences& preferences, Clock now)
    : m_preferences(preferences),
      m_now(now ? std::move(now) : [] { return QDateTime::currentDateTime(); }) {
    m_id = m_preferences.value(kIdKey).toString();
    const QDateTime stored = m_preferences.value(kDateKey).toDateTime();
    // An invalid or absent stored date leaves m_lastCheck empty, which forces a check.
    if (stored.isValid()) m_lastCheck = stored;
}

RVRecommendInfo& RVRecommendInfo::instance() {
    return InstalledInstance<RVRecommendInfo>::get("RVRecommendInfo::instance");
}

bool RVRecommendInfo::needCheckRecommendId() const {
    if (m_id.isEmpty() || !m_lastCheck) return true;
    const qint64 since = m_lastCheck->secsTo(m_now());
    // A negative span means the stored date lies ahead of the clock. For example, a check 25 hours
    // ago gives 90000 > 86400 and is due, while exactly 86400 seconds is not.
    return since < 0 || since > kSecondsBetweenChecks;
}

bool RVRecommendInfo::saveRecommendId(const QString& id) {
    m_preferences.setValue(kIdKey, id);
    // Only the preferences get the new date; m_lastCheck keeps its loaded value until
    // setLastCheckDate is called.
    m_preferences.setValue(kDateKey, m_now());
    return true;
}

RVRecommendManager::RVRecommendManager(RVRecommendInfo& info, RVConfig& config, RVClient& client,
                                       std::string attributionKey)
    : m_info(info), m_config(config), m_client(client), m_key(std::move(attributionKey)) {}

QString RVRecommendManager::checkQuery() const {
    const QString plain =
        QStringLiteral("uid=%1&mac=%2&hd=%3&vmac=&ver=%4&src=%4&dev=%5")
            .arg(m_info.curRecommendId(), m_config.mUserUUID(), m_config.mDeviceMacAddr(),
                 m_config.mClientInstallSource(), m_config.mDeviceType().value_or(QString()));
    // The UTF-8 query is scrambled in place with the attribution key before base64 encoding.
    QByteArray bytes = plain.toUtf8();
    vesk::XorScramble(reinterpret_cast<unsigned char*>(bytes.data()), std::size_t(bytes.size()),
                      m_key);
    const std::string text =
        vesk::base64Encode(std::string_view(bytes.constData(), std::size_t(bytes.size())));
    // Base64 longer than 511 characters is replaced by a zero length. Otherwise the length
    // prefixes the text, so 20 scrambled bytes give "28&" plus 28 characters.
    if (text.size() > std::size_t(kBase64Capacity)) return QStringLiteral("0&");
    return QStringLiteral("%1&%2").arg(text.size()).arg(QString::fromStdString(text));
}

void RVRecommendManager::loadRecommendId() {
    // Without the protocol keys nothing is scrambled, so nothing is sent.
    if (m_key.empty() || !m_info.needCheckRecommendId()) return;
    // Failures are ignored; the check simply runs again at the next call while it is still due.
    m_client.GETHost(
        m_config.serviceHost(QStringLiteral("attributionhost")),
        QStringLiteral("regsvr.auth?") + checkQuery(),
        [this](const QByteArray& body) { onCheckRecommendId(body); }, [](const QString&) {});
}

void RVRecommendManager::onCheckRecommendId(const QByteArray& answer) {
    // The prefix test is case-insensitive, so "id=abc" and "ID=abc" both give "abc".
    if (answer.size() < 3 || answer.left(3).toUpper() != "ID=") return;
    // At most 127 bytes after the prefix are taken.
    const QString id = QString::fromUtf8(answer.mid(3, kLongestId));
    // "0" and the identifier already held leave both memory and preferences untouched.
    if (id == u"0" || id == m_info.curRecommendId()) return;
    m_info.setCurRecommendId(id);
    m_info.saveRecommendId(id);
}
