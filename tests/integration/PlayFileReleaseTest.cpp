// The player lets go of its play file whenever it stops serving a track, so a
// read of the local track server that waits for bytes of that file ends at
// once instead of holding its connection until some other track plays.

#include <gtest/gtest.h>

#include <QJsonObject>
#include <QTemporaryDir>
#include <QUrl>

#include <functional>

#include "App/Wiring/Wiring.h"
#include "CatalogueAlbum.h"
#include "Common/RVConfig.h"
#include "Core/WebServer/LocalTrackServer.h"
#include "Core/WebServer/RVPlayFileReader.h"
#include "Engine/Output/CaptureSink.h"
#include "Playback/RVPlayList.h"
#include "Playback/RVPlayer.h"
#include "ServiceConfig.h"
#include "ServiceTest.h"
#include "WaitingConnection.h"

TEST(PlayFileRelease, AWaitingReadEndsWhenThePlayerLetsGoOfTheTrack) {
    struct Case {
        const char* what;
        std::vector<QJsonObject> faults;
        std::function<void(RVPlayer&)> then;  // what lets go of the track
    };
    const Case cases[] = {
        {"stepping to no track",
         {{{"path", "files/"}, {"throttle", 150'000}, {"count", 1}}},
         [](RVPlayer& player) { player.playItemIndex(-1, true); }},
        {"a download that fails for good",
         {{{"path", "files/"}, {"throttle", 150'000}, {"drop", 300'000}, {"count", 1}},
          {{"path", "files/"}, {"status", 503}}},
         [](RVPlayer&) {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        struct Cleanup {
            ~Cleanup() { clearFaults(); }
        } cleanup;
        for (const QJsonObject& fault : c.faults) addFault(fault);
        QTemporaryDir dir;
        Wiring::Options options = optionsForService(dir.path(), service().baseUrl());
        options.transferPolicy = TransferPolicy{1'000, 1'500, 50, 200};
        options.makeSink = [] { return std::make_unique<CaptureSink>(true); };
        Wiring wiring(std::move(options));
        ASSERT_TRUE(wiring.startLocalTrackServer());
        RVPlayer& player = wiring.player();
        RVPlayFileReader& reader = wiring.playFileReader();
        wiring.queue().setListArrayWithArray(
            albumTracks(service().baseUrl(), 1004, wiring.config().downloadMusicPath()));
        player.playItemIndex(0, true);
        ASSERT_TRUE(waitUntil([&] { return !reader.filePath().isEmpty(); }, 10'000));

        // A read of the track's last bytes, which have not come.
        const QUrl address(wiring.config().getLocalMusicFilePath(reader.filePath()));
        WaitingConnection read(wiring.localTrackServer().port(),
                               address.path(QUrl::FullyEncoded).toStdString(), "bytes=-100");
        ASSERT_TRUE(read.sent());
        ASSERT_TRUE(waitUntil([&] { return read.answered(); }, 5'000));
        EXPECT_FALSE(read.ended());

        c.then(player);
        EXPECT_TRUE(waitUntil([&] { return read.ended(); }, 10'000));
        EXPECT_TRUE(reader.filePath().isEmpty());
        player.stop();
    }
}
