// Every value the settings view writes is still the user's choice at the
// next start: a fresh configuration over the same preferences file reads it
// back unchanged and without a complaint, and the track cache then runs as
// many downloads as the chosen entry says.

#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>

#include <functional>

#include "Downloads/RVDownloadManager.h"
#include "MainWindowFixture.h"
#include "UI/Settings/RVSettingViewController.h"

namespace {

class SettingsPreferences : public MainWindowFixture {
protected:
    RVSettingViewController& view() {
        m_controller->preferencesSetting();
        return *m_controller->settingsView();
    }

    // The configuration the next start builds over the same preferences file.
    std::unique_ptr<RVConfig> nextStart(std::string* complaints) {
        RVConfig::Setup setup;
        setup.dataRoot = m_dir.filePath(QStringLiteral("next-start"));
        setup.preferences =
            std::make_shared<Preferences>(m_wiring->config().preferences().filePath());
        setup.shortVersion = m_wiring->config().mShortVersion();
        ::testing::internal::CaptureStderr();
        auto config = std::make_unique<RVConfig>(std::move(setup));
        *complaints = ::testing::internal::GetCapturedStderr();
        return config;
    }
};

TEST_F(SettingsPreferences, EveryChoiceOfTheViewIsKeptAtTheNextStart) {
    RVSettingViewController& settings = view();
    struct Setting {
        const char* name;
        int choices;                                  // how many the view offers
        std::function<void(int)> choose;              // as the user picks choice i
        std::function<qint64(const RVConfig&)> read;  // what the next start holds
    };
    auto pick = [&settings](QComboBox* box) {
        return [&settings, box](int index) {
            box->setCurrentIndex(index);
            settings.comboBoxSelectionDidChange(box);
        };
    };
    auto tick = [](QCheckBox* box) {
        return [box](int on) {
            if (box->isChecked() != bool(on)) box->click();
        };
    };
    const Setting settingsList[] = {
        {"cache mode", 2,
         [&](int column) {
             (column == 0 ? settings.autoCacheButton : settings.manualCacheButton)->click();
         },
         [](const RVConfig& c) { return c.mSetCache(); }},
        {"cache size", settings.comboBoxCaches->count(), pick(settings.comboBoxCaches),
         [](const RVConfig& c) { return c.mCacheSelect(); }},
        {"parallelism", settings.comboBoxDonloadThread->count(),
         pick(settings.comboBoxDonloadThread),
         [](const RVConfig& c) { return c.mDownloadThread(); }},
        {"auto play", 2, tick(settings.btnCheckAutoPlay),
         [](const RVConfig& c) { return qint64(c.mAutoPlay()); }},
        {"auto sign-in", 2, tick(settings.btnCheckAutoLogin),
         [](const RVConfig& c) { return qint64(c.mAutoLogin()); }},
        {"auto resume", 2, tick(settings.btnCheckAutoDownload),
         [](const RVConfig& c) { return qint64(c.mAutoDownload()); }},
    };
    for (const Setting& setting : settingsList) {
        ASSERT_GT(setting.choices, 1) << setting.name;
        for (int choice = 0; choice < setting.choices; ++choice) {
            SCOPED_TRACE(std::string(setting.name) + " #" + std::to_string(choice));
            setting.choose(choice);
            std::string complaints;
            const auto next = nextStart(&complaints);
            EXPECT_EQ(setting.read(*next), choice);
            EXPECT_EQ(complaints.find("not a valid value"), std::string::npos) << complaints;
        }
    }
}

TEST_F(SettingsPreferences, OneDownloadAtATimeStaysOneAfterARestart) {
    RVSettingViewController& settings = view();
    for (int index = 0; index < settings.comboBoxDonloadThread->count(); ++index) {
        SCOPED_TRACE(settings.comboBoxDonloadThread->itemText(index).toStdString());
        settings.comboBoxDonloadThread->setCurrentIndex(index);
        settings.comboBoxSelectionDidChange(settings.comboBoxDonloadThread);
        std::string complaints;
        const auto next = nextStart(&complaints);
        RVDownloadManager::Environment environment;
        environment.config = next.get();
        RVDownloadManager downloads(std::move(environment));
        // "1 首" is entry 0: the entry's number is how many run at once.
        EXPECT_EQ(downloads.operationQueue().maxConcurrentOperationCount(), index + 1);
    }
}

}  // namespace
