#pragma once
// The settings view in the main window's main area: the signed-in user,
// the play cache's size (automatic or chosen) and clearing it, how many
// tracks are cached at once, three start-up behaviours, the audio output
// with its signal path, and the service's pages (password, terms, privacy,
// feedback mail). Every choice is stored at once through the
// configuration's setters; nothing waits for an "apply". Refreshed from the
// configuration each time it is shown. One instance, owned by the main
// window controller. Main thread.

#include <QUrl>
#include <QWidget>

#include <functional>

#include "Desktop/TrackNotifier.h"
#include "UI/Settings/AudioOutputPanel.h"

class Alerts;
class ImageLoader;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QScrollArea;
class RVConfig;
namespace rvsync {
class UserManager;
}

class RVSettingViewController : public QWidget {
    Q_OBJECT

public:
    struct Environment {
        RVConfig* config = nullptr;
        rvsync::UserManager* users = nullptr;
        Alerts* alerts = nullptr;  // none: clearing the play cache is not offered
        ImageLoader* images = nullptr;
        std::function<qint64(qint64 limitBytes)> trimPlayCache;  // answers the bytes freed
        AudioOutputPanel::Environment audio;
        std::function<void(const QUrl&)> openUrl;  // none: the desktop's browser or mail program
    };

    explicit RVSettingViewController(Environment environment, QWidget* parent = nullptr);

    void initUI();
    void setCaches(int column);
    void autoPlay(bool on);
    void autoLogin(bool on);
    void autoDownload(bool on);
    void clearPlayCache();
    void comboBoxSelectionDidChange(QComboBox* box);
    void changePassword();
    void lookveskProtocol();
    void lookveskPrivacy();
    void sendMessage();
    // "mailto:ADDRESS?cc=,&bcc=,&subject=…", percent-encoded.
    static QUrl feedbackMail(const QString& address);

    QLabel* imageHead;
    QLabel* txtName;
    QLabel* txtID;
    QPushButton* btnChangePsw;
    QRadioButton* autoCacheButton;
    QRadioButton* manualCacheButton;
    QComboBox* comboBoxCaches;
    QWidget* coverView;
    QPushButton* btnClearCaches;
    QLabel* txtCacheCleared;  // what the last clearing freed
    QComboBox* comboBoxDonloadThread;
    QCheckBox* btnCheckAutoPlay;
    QCheckBox* btnCheckAutoLogin;
    QCheckBox* btnCheckAutoDownload;
    QCheckBox* btnCheckTrackNotifications;
    AudioOutputPanel* audioOutput;
    QPushButton* btnveskProtocol;
    QPushButton* btnveskPrivacy;
    QPushButton* btnSendMessage;
    QLabel* txtCurrentVersion;
    QScrollArea* scrollArea;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildAccount();
    QWidget* buildCache();
    QWidget* buildStartup();
    QWidget* buildDesktop();
    QWidget* buildAbout();
    void open(const QUrl& address) const;
    QString webPage(const QString& path, bool secure) const;

    Environment m_environment;
    QButtonGroup* m_codeMatrixSet;
};
