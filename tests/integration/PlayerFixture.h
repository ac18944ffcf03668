/*
 * Builds one player per test through Wiring, over its own temporary data root and preferences
 * file. It hands out the config, queue and player as raw pointers that stay valid only until
 * m_wiring is reset. Tests call makePlayer() first, and TearDown resets the wiring before clearing
 * the faults added on the service. Every sink the wiring makes appends its bytes to m_captured
 * under m_mutex, and captured() returns a copy of them.
 */
#pragma once
// The player controller wired as the application wires it, against the
// shared stand-in service, playing into an unpaced (or paced) capture sink
// whose bytes the test reads. Main thread only.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <memory>
#include <mutex>

#include "App/Wiring/Wiring.h"
#include "CatalogueAlbum.h"
#include "Common/RVConfig.h"
#include "Engine/Output/CaptureSink.h"
#include "FlacProbe.h"
#include "Playback/PlaybackState.h"
#include "Playback/RVPlayList.h"
#include "Playback/RVPlayer.h"
#include "ServiceConfig.h"
#include "ServiceTest.h"

class PlayerFixture : public ::testing::Test {
protected:
    void SetUp() override {
        m_prefs = std::make_shared<Preferences>(m_dir.filePath(QStringLiteral("prefs.conf")));
    }

    void TearDown() override {
        m_wiring.reset();
        clearFaults();
    }

    void makePlayer(bool paced = false) {
        m_paced = paced;
        Wiring::Options options = optionsForService(m_dir.path(), service().baseUrl(), m_prefs);
        // m_policy is read only here, so a test that changes it must do so before calling
        // makePlayer().
        options.transferPolicy = m_policy;
        options.makeSink = [this] {
            auto sink = std::make_unique<CaptureSink>(m_paced);
            // The mutex guards the buffer because the tap and the test's reads through captured()
            // may run on different threads.
            sink->setTap([this](const std::uint8_t* data, std::int64_t bytes, const AudioFormat&) {
                std::lock_guard lock(m_mutex);
                m_captured.append(reinterpret_cast<const char*>(data), bytes);
            });
            return sink;
        };
        m_wiring = std::make_unique<Wiring>(std::move(options));
        ASSERT_TRUE(m_wiring->startLocalTrackServer());
        m_config = &m_wiring->config();
        m_queue = &m_wiring->queue();
        m_player = &m_wiring->player();
    }

    void setNetworkUnreachable(bool unreachable) {
        // This only sets the unreachable flag in the shared playback state; it does not cut the
        // connection to the service.
        m_wiring->playbackState().networkUnreachable = unreachable;
    }

    QList<OnlineItemPtr> album(int id) {
        return albumTracks(service().baseUrl(), id, m_config->downloadMusicPath());
    }

    QByteArray captured() {
        std::lock_guard lock(m_mutex);
        return m_captured;
    }

    // STREAMINFO holds the MD5 of a FLAC file's decoded samples. Equality with the hash of the
    // captured bytes therefore shows every sample arrived unchanged.
    QByteArray streamInfoMd5(const QString& file) {
        return probeFlac(albumFile(file))->streamInfoMd5;
    }

    QTemporaryDir m_dir;
    std::shared_ptr<Preferences> m_prefs;
    std::unique_ptr<Wiring> m_wiring;
    RVConfig* m_config = nullptr;
    RVPlayList* m_queue = nullptr;
    RVPlayer* m_player = nullptr;
    std::mutex m_mutex;
    QByteArray m_captured;
    bool m_paced = false;
    // Short, so a download that cannot succeed gives up within a test's patience.
    TransferPolicy m_policy{1'000, 1'500, 50, 200};
};
