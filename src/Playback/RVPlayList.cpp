#include "RVPlayList.h"

#include <QFile>
#include <QRandomGenerator>
#include <QSaveFile>

#include <algorithm>

#include "Common/PlaylistText.h"
#include "Platform/InstalledInstance.h"
#include "Strings/Additions.h"

namespace {

const QString kSavedPlaylistName = QStringLiteral("/lastPlaydata");
const QString kAbsentText = QStringLiteral("<null>");

bool below(qint64 position, qsizetype count) {
    return quint64(position) < quint64(count);
}

}  // namespace

RVPlayList::RVPlayList(Paths paths) : m_paths(std::move(paths)) {}

RVPlayList& RVPlayList::sharedRVPlayList() {
    return InstalledInstance<RVPlayList>::get("RVPlayList::sharedRVPlayList");
}

void RVPlayList::setPlayer(PlayQueuePlayer* player) {
    m_player = player;
    m_playerMode = currentMode();
}

quint64 RVPlayList::currentMode() const {
    return m_player != nullptr ? m_player->currentPlayMode() : kSequential;
}

void RVPlayList::setListArrayWithArray(const QList<OnlineItemPtr>& tracks) {
    m_listArray = tracks;
    if (currentMode() == kRandom) {
        buildRandomplaylist();
    } else {
        buildSequentialplaylist();
    }
    currentIndex.set(-1);
}

void RVPlayList::correctCurrentIndex() {
    if (!below(currentIndex, m_listArray.size())) currentIndex.set(0);
}

qint64 RVPlayList::sequentialAddItem(qint64 listIndex) {
    m_arrIndexList.push_back(listIndex);
    correctCurrentIndex();
    return qint64(m_arrIndexList.size()) - 1;
}

qint64 RVPlayList::randomAddItem(qint64 listIndex) {
    const quint32 random = QRandomGenerator::system()->generate();
    const auto position = qint64(random % quint32(m_arrIndexList.size() + 1));
    m_arrIndexList.insert(m_arrIndexList.begin() + position, listIndex);
    correctCurrentIndex();
    return position;
}

void RVPlayList::buildSequentialplaylist() {
    m_arrIndexList.clear();
    for (qint64 i = 0; i < m_listArray.size(); ++i) sequentialAddItem(i);
}

void RVPlayList::buildRandomplaylist() {
    m_arrIndexList.clear();
    for (qint64 i = 0; i < m_listArray.size(); ++i) randomAddItem(i);
}

qint64 RVPlayList::musicItemSequenceOfPlaylist(qint64 position, bool cycled) const {
    const auto count = qint64(m_arrIndexList.size());
    if (count == 0) return -1;
    if (position >= 0 && position < count) return position;
    if (!cycled) return -1;
    return position < 0 ? count - 1 : 0;
}

qint64 RVPlayList::musicItemSequenceAtOffset(qint64 offset, bool forced) const {
    const quint64 mode = currentMode();
    if (mode > 4) return -1;
    qint64 position = currentIndex + offset;
    bool wrapping = true;
    if (mode == kSingleRepeat) {
        if (!forced) position = currentIndex;
        wrapping = forced;
    } else if (mode == kSequential) {
        wrapping = forced;
    }
    return musicItemSequenceOfPlaylist(position, wrapping);
}

qint64 RVPlayList::stepPosition(qint64 offset, bool forced) const {
    return currentIndex == -1 ? 0 : musicItemSequenceAtOffset(offset, forced);
}

OnlineItemPtr RVPlayList::nextMediaItem(bool forced) {
    if (currentMode() == kRandom && currentIndex != -1 && currentIndex + 1 == m_listArray.size()) {
        buildRandomplaylist();
        currentIndex.set(0);
        return currentMediaItem();
    }
    const qint64 position = stepPosition(+1, forced);
    if (!below(position, m_listArray.size())) return nullptr;
    currentIndex.set(position);
    return currentMediaItem();
}

OnlineItemPtr RVPlayList::followingItem(bool forced) const {
    if (currentIndex == -1) return nullptr;
    if (currentMode() == kRandom && currentIndex + 1 == m_listArray.size()) return nullptr;
    const qint64 position = stepPosition(+1, forced);
    if (!below(position, qint64(m_arrIndexList.size()))) return nullptr;
    const qint64 index = m_arrIndexList[std::size_t(position)];
    return below(index, m_listArray.size()) ? m_listArray[index] : nullptr;
}

OnlineItemPtr RVPlayList::prevMediaItem(bool forced) {
    const qint64 position = stepPosition(-1, forced);
    if (!below(position, m_listArray.size())) return nullptr;
    currentIndex.set(position);
    return currentMediaItem();
}

bool RVPlayList::hasNextItem(bool differentFromCurrent) const {
    const qint64 position = stepPosition(+1, false);
    return below(position, m_listArray.size()) &&
           (!differentFromCurrent || position != currentIndex);
}

bool RVPlayList::hasPrevItem(bool differentFromCurrent) const {
    const qint64 position = stepPosition(-1, false);
    return below(position, m_listArray.size()) &&
           (!differentFromCurrent || position != currentIndex);
}

qint64 RVPlayList::currentMediaItemIndex() const {
    if (currentIndex >= 0 && currentIndex < qint64(m_arrIndexList.size()))
        return m_arrIndexList[std::size_t(currentIndex.get())];
    return -1;
}

OnlineItemPtr RVPlayList::currentMediaItem() const {
    const qint64 index = currentMediaItemIndex();
    return below(index, m_listArray.size()) ? m_listArray[index] : nullptr;
}

OnlineItemPtr RVPlayList::getItemInfoFromListIndex(qint64 listIndex) {
    const auto found = std::find(m_arrIndexList.begin(), m_arrIndexList.end(), listIndex);
    currentIndex.set(qint64(found - m_arrIndexList.begin()));
    return currentMediaItem();
}

qint64 RVPlayList::setCurMediaItemIndex(qint64 listIndex) {
    if (listIndex >= m_listArray.size()) return currentIndex;
    if (m_arrIndexList.empty()) return -1;
    const auto found = std::find(m_arrIndexList.begin(), m_arrIndexList.end(), listIndex);
    if (found == m_arrIndexList.end()) return -1;
    currentIndex.set(qint64(found - m_arrIndexList.begin()));
    return currentIndex;
}

void RVPlayList::setPlaylistMode(quint64 mode) {
    if (mode == m_playerMode) return;
    const qint64 current = currentMediaItemIndex();
    const quint64 oldMode = m_playerMode;
    m_playerMode = mode;
    if (mode == kRandom) {
        buildRandomplaylist();
    } else if (oldMode == kRandom) {
        buildSequentialplaylist();
    }
    setCurMediaItemIndex(current);
}

void RVPlayList::deletaItems(const std::vector<qint64>& listIndexes) {
    qint64 current = currentIndex == -1 ? -1 : currentMediaItemIndex();
    bool forced = true;
    for (const qint64 removed : listIndexes) {
        if (current == -1 || removed >= current) {
            if (removed == current) {
                const bool last = current == m_listArray.size() - 1;
                if (last) current = m_listArray.size() == 1 ? -1 : 0;
            } else {
                forced = false;
            }
        }
        if (removed < current) {
            --current;
            forced = false;
        }
        if (!below(removed, m_listArray.size())) continue;
        m_listArray.removeAt(removed);
        std::erase(m_arrIndexList, removed);
        for (qint64& entry : m_arrIndexList) {
            if (entry > removed) --entry;
        }
    }
    const auto found = std::find(m_arrIndexList.begin(), m_arrIndexList.end(), current);
    currentIndex.set(found == m_arrIndexList.end() ? -1 : qint64(found - m_arrIndexList.begin()));
    if (m_player != nullptr && m_player->isPlaying()) m_player->playItemIndex(current, forced);
}

void RVPlayList::clearPlayList() {
    m_listArray.clear();
    m_arrIndexList.clear();
    currentIndex.set(-1);
}

QString RVPlayList::playlistText() const {
    QString text = QStringLiteral("play?position=%1\n").arg(currentIndex.get());
    const auto fields = OnlineItemInfo::fields();
    for (const OnlineItemPtr& track : m_listArray) {
        for (std::size_t i = 0; i < fields.size(); ++i) {
            const QString value = std::visit(
                [&](auto member) -> QString {
                    const auto& field = (*track).*member;
                    using Type = std::decay_t<decltype(field)>;
                    if constexpr (std::is_same_v<Type, QString>) {
                        return field.isNull() ? kAbsentText
                                              : Additions::encodeAsURIComponent(field);
                    } else if constexpr (std::is_same_v<Type, bool>) {
                        return field ? QStringLiteral("1") : QStringLiteral("0");
                    } else {
                        return QString::number(field);
                    }
                },
                fields[i].member);
            text += QLatin1String(fields[i].name) + u'=' + value +
                    (i + 1 == fields.size() ? u'\n' : u',');
        }
    }
    return text;
}

bool RVPlayList::savePlaylist() const {
    QSaveFile file(m_paths.userDirectory() + kSavedPlaylistName);
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.write(Additions::base64EncodedString(playlistText()).toLatin1());
    return file.commit();
}

bool RVPlayList::restorePlaylist() {
    QFile file(m_paths.userDirectory() + kSavedPlaylistName);
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QString text =
        Additions::base64DecodedString(QString::fromLatin1(file.readAll())).value_or(QString());
    const ParsedPlaylist parsed = parsePlaylistText(text, m_paths.downloadMusicPath());
    setListArrayWithArray(parsed.tracks);
    updateCurrentIndex(parsed.position);
    return true;
}
