// The settings view over the real configuration, play cache, track cache
// and player.

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include "CatalogueAlbum.h"
#include "DownloadItems.h"
#include "Downloads/RVDownloadManager.h"
#include "MainWindowFixture.h"
#include "Platform/NotificationCenter.h"
#include "Playback/PlayCache.h"
#include "Playback/RVPlayList.h"
#include "Playback/RVPlayer.h"
#include "UI/RVMainWindow.h"
#include "UI/Settings/RVSettingViewController.h"

namespace {

class SettingsView : public MainWindowFixture {
protected:
    // Calls preferencesSetting before handing back the view, so each call shows the settings view
    // again; the first test calls it a second time so the view reloads a value changed in the
    // configuration in the meantime.
    RVSettingViewController& view() {
        m_controller->preferencesSetting();
        return *m_controller->settingsView();
    }

    // Lists only regular files in the play cache folder, as bare names without the folder, so the
    // tests can compare names directly; a folder that does not exist yet gives an empty list.
    QStringList playCacheFiles() {
        return QDir(m_wiring->config().musicTempDir()).entryList(QDir::Files);
    }
};

TEST(FeedbackMail, IsOneEncodedMailtoAddress) {
    // A static helper, so this test needs no fixture.
    const QUrl mail = RVSettingViewController::feedbackMail(QStringLiteral("fb@vesk.example"));
    EXPECT_EQ(mail.scheme(), QStringLiteral("mailto"));
    // The whole encoded form is compared, so the empty cc and bcc fields and the percent-encoded
    // subject must all match byte for byte.
    EXPECT_EQ(QString::fromLatin1(mail.toEncoded()),
              QStringLiteral("mailto:fb@vesk.example?cc=,&bcc=,&subject=Mac%E7%89%88vesk%E5%8F%8D%E9%A6%88"));
}

TEST_F(SettingsView, ShowsTheStoredChoicesAndStoresEachChangeAtOnce) {
    // The configuration is set before the view is first shown, so the checks below read what the
    // view loaded from it, not what a later click wrote.
    signIn();
    RVConfig& config = m_wiring->config();
    config.setMSetCache(0);
    config.setMAutoLogin(false);
    config.setMSavePassword(false);
    RVSettingViewController& settings = view();
    EXPECT_EQ(settings.txtID->text(), QStringLiteral("用户ID:%1").arg(QString::fromStdString(m_wiring->users().uid())));
    EXPECT_EQ(settings.txtName->toolTip(), QStringLiteral("Demo Listener"));
    // The label may shorten the name to fit within 110 pixels, while the tooltip keeps the whole
    // name.
    EXPECT_LE(settings.txtName->fontMetrics().horizontalAdvance(settings.txtName->text()), 110);
    // mSetCache 0 is the automatic mode, and the cover view is only shown in that mode; 1 hides
    // it, as the clicks below show.
    EXPECT_TRUE(settings.autoCacheButton->isChecked());
    EXPECT_TRUE(settings.coverView->isVisible());

    // Each click writes the configuration at once, with no separate save step.
    settings.manualCacheButton->click();
    EXPECT_EQ(config.mSetCache(), 1);
    EXPECT_FALSE(settings.coverView->isVisible());
    settings.autoCacheButton->click();
    EXPECT_EQ(config.mSetCache(), 0);
    EXPECT_TRUE(settings.coverView->isVisible());

    settings.btnCheckAutoLogin->click();  // on: the password is kept too
    EXPECT_TRUE(config.mAutoLogin());
    EXPECT_TRUE(config.mSavePassword());
    settings.btnCheckAutoLogin->click();  // off: the password choice stays
    EXPECT_FALSE(config.mAutoLogin());
    EXPECT_TRUE(config.mSavePassword());
    // The current value is read first, so the check holds whatever the default is.
    const bool autoPlay = config.mAutoPlay();
    settings.btnCheckAutoPlay->click();
    EXPECT_EQ(config.mAutoPlay(), !autoPlay);

    config.setMAutoDownload(true);  // changed elsewhere: shown when the view appears again
    // Selecting sidebar row 1 leaves the settings view, and view() shows it again, which reloads
    // the check boxes from the configuration.
    m_controller->window().sidebarOutlineView->selectRow(1);
    view();
    EXPECT_TRUE(settings.btnCheckAutoDownload->isChecked());
}

TEST_F(SettingsView, CacheSizeTrimsAndClearingAsksFirstAndKeepsThePlayingTrack) {
    RVSettingViewController& settings = view();
    const QString folder = m_wiring->config().musicTempDir();
    ASSERT_TRUE(QDir().mkpath(folder));
    // Three 1000-byte files, 3000 bytes in all; the one kept at the end, 1-12.vesk, matches the
    // playing item set up below (album 1, track 12).
    for (const char* name : {"1-11", "1-12.vesk", "2-21"}) {
        QFile file(folder + u'/' + QString::fromLatin1(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(1000, 'x'));
    }
    auto playing = std::make_shared<OnlineItemInfo>();
    playing->albumid = 1;
    playing->musicid = 12;
    m_wiring->queue().setListArrayWithArray({playing});
    m_wiring->queue().setCurMediaItemIndex(0);

    // Entry 2 sets a limit of 3'000'000'000 bytes; the 3000 bytes on disk are far below it, so
    // this trim removes nothing.
    settings.comboBoxCaches->setCurrentIndex(2);
    settings.comboBoxSelectionDidChange(settings.comboBoxCaches);
    EXPECT_EQ(m_wiring->config().mCacheSelect(), 2);
    EXPECT_EQ(m_wiring->playCache().limitBytes(), 3'000'000'000);
    EXPECT_EQ(playCacheFiles().size(), 3);  // all fit in 3 GB

    // The scripted alert presses the button at this index, so 1 is the second button.
    m_alerts.answer = 1;  // "取消"
    settings.btnClearCaches->click();
    ASSERT_EQ(m_alerts.asked.size(), 1);
    EXPECT_EQ(m_alerts.asked[0].buttons, (QStringList{QStringLiteral("清除"), QStringLiteral("取消")}));
    EXPECT_EQ(playCacheFiles().size(), 3);
    m_alerts.answer = 0;
    settings.btnClearCaches->click();
    // Clearing removes every file except the one for the track that is playing.
    EXPECT_EQ(playCacheFiles(), QStringList{QStringLiteral("1-12.vesk")});
}

TEST_F(SettingsView, ParallelismChangesWhileTracksAreBeingCached) {
    signIn();
    QList<qint64> posted;
    // Records the object value of each thread-number notification, in the order they are posted.
    const auto token = NotificationCenter::defaultCenter().addObserver(
        RVDownloadThreadNumberChangeNotification, [&](const QVariantMap& info) {
            posted << info.value(QStringLiteral("object")).toLongLong();
        });
    RVSettingViewController& settings = view();
    // initial must be positive so that the -initial posted below cannot be mistaken for an entry
    // number.
    const qint64 initial = m_wiring->config().mDownloadThread();
    ASSERT_GT(initial, 0);
    settings.comboBoxDonloadThread->setCurrentIndex(0);  // one at a time
    settings.comboBoxSelectionDidChange(settings.comboBoxDonloadThread);
    // Moving to entry 0 posts the previous setting negated, while moving to entry 2 posts 2; the
    // calls below show this.
    EXPECT_EQ(posted, QList<qint64>{-initial});
    QList<OnlineItemPtr> tracks;
    // Together, the three albums yield six tracks, as the final wait expects.
    for (int id : {1001, 1002, 1003})
        tracks += albumTracks(service().baseUrl(), id, m_wiring->config().downloadMusicPath());
    RVDownloadManager& downloads = m_wiring->downloads();
    // No event runs between the steps below, so no transfer can end in between.
    downloads.addDownloadItemWithArray(itemsFor(tracks));
    // Entry 0 allows a single transfer at a time.
    EXPECT_EQ(downloads.downloadingOperations().size(), 1);

    settings.comboBoxDonloadThread->setCurrentIndex(2);
    settings.comboBoxSelectionDidChange(settings.comboBoxDonloadThread);
    EXPECT_EQ(posted, (QList<qint64>{-initial, 2}));
    // Raising the setting to entry 2 starts three transfers at once, without waiting for a running
    // one to finish.
    EXPECT_EQ(downloads.downloadingOperations().size(), 3);

    settings.comboBoxDonloadThread->setCurrentIndex(0);
    settings.comboBoxSelectionDidChange(settings.comboBoxDonloadThread);
    EXPECT_EQ(posted, (QList<qint64>{-initial, 2, -2}));
    EXPECT_EQ(m_wiring->config().mDownloadThread(), 0);
    // Lowering the setting does not hold the count down straight away, so this waits up to 5 s for
    // it to fall to one or fewer.
    EXPECT_TRUE(eventually([&] { return downloads.downloadingOperations().size() <= 1; }, 5000));
    EXPECT_TRUE(eventually([&] { return downloads.downloadedItems().size() == 6; }, 60000));
}

TEST_F(SettingsView, TheSignalPathOfWhatPlaysAndTheOutputChoice) {
    RVSettingViewController& settings = view();
    AudioOutputPanel& audio = *settings.audioOutput;
    EXPECT_EQ(audio.txtSource->text(), QStringLiteral("源：还没有播放"));
    // The output list fills in asynchronously; this environment offers two outputs, with the first
    // one current.
    ASSERT_TRUE(eventually([&] { return audio.comboBoxOutput->count() == 2; }, 5000));
    EXPECT_EQ(audio.comboBoxOutput->currentData().toString(), QStringLiteral("pulse"));

    m_wiring->queue().setListArrayWithArray(
        albumTracks(service().baseUrl(), 1002, m_wiring->config().downloadMusicPath()));
    // Full volume leaves the samples unscaled, which the bit-perfect verdict below relies on.
    m_wiring->player().setVolume(1.0F);
    m_wiring->player().playItemIndex(0, true);
    // The panel is refreshed by hand only after the player reports a sample rate, so the labels
    // describe the stream that is now open.
    ASSERT_TRUE(eventually([&] { return m_wiring->player().signalPath().source.sampleRate > 0; }, 10000));
    audio.updateSignalPath();
    const SignalPath path = m_wiring->player().signalPath();
    EXPECT_EQ(audio.txtSource->text(), QStringLiteral("源：FLAC %1").arg(path.source.describe()));
    EXPECT_TRUE(audio.txtOutput->text().endsWith(QStringLiteral("→ ") + path.sinkName));
    EXPECT_EQ(audio.txtVerdict->text(), QStringLiteral("比特完美：声音原样送到设备"));
    // Halving the volume scales the samples, so the verdict changes and the reason names the 50%
    // volume.
    m_wiring->player().setVolume(0.5F);
    audio.updateSignalPath();
    EXPECT_EQ(audio.txtVerdict->text(), QStringLiteral("非比特完美"));
    EXPECT_EQ(audio.txtReasons->text(), QStringLiteral("播放器音量为 50%，采样值被缩放"));

    audio.comboBoxOutput->setCurrentIndex(1);
    // setCurrentIndex alone does not emit activated in Qt, so the signal is emitted here as a
    // user's choice would emit it.
    emit audio.comboBoxOutput->activated(1);
    EXPECT_EQ(m_wiring->audioOutput(), QStringLiteral("alsa:hw:0,0"));
    EXPECT_TRUE(audio.txtOutputError->isHidden());
    // An unknown output name returns a non-empty error and leaves the previous output in place.
    EXPECT_FALSE(m_wiring->setAudioOutput(QStringLiteral("speakers")).isEmpty());
    EXPECT_EQ(m_wiring->audioOutput(), QStringLiteral("alsa:hw:0,0"));
}

}  // namespace
