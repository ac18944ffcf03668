#pragma once
// The download-address request: turns a track's query
// ("antivesk.s?mid=…&format=flac…") into the address of its FLAC file. Up to
// three queries, 100 ms apart, until an answer holds a "URL"; the
// continuation then gets the address (with the file's "size" when the answer
// gives it), or nothing after the third miss. A "URL" that can never be
// fetched is not asked for again: its address says why. (AddressRequest
// also asks with patience, riding out an outage.)
// Main thread only; the waits are timers, not sleeps.

#include <QString>

#include <functional>
#include <optional>

class RVClient;

struct DownloadAddress {
    QString url;
    qint64 sizeBytes = 0;  // 0: not given
    // Why `url` can never be fetched (not text, empty, too long, not http or https,
    // no host); empty when it can.
    QString unusable;
};

// The address an answer holds: nothing unless it is a JSON object with a
// "URL", whose value is then judged. Pure; any thread.
std::optional<DownloadAddress> downloadAddressIn(const QByteArray& body);

using RealMusicPathContinuation =
    std::function<void(const std::optional<DownloadAddress>& address)>;

void requestRealMusicPath(RVClient& client, const QString& host, const QString& query,
                          RealMusicPathContinuation continuation);

// "antivesk.s?mid=%ld&format=flac&from=mac&encver=1.0&ver=%@&cid=%@"
QString downloadAddressQuery(qint64 musicId, const QString& shortVersion,
                             const QString& recommendId);
