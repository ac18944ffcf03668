// What a screen reader finds in the main window: every control a user can
// act on has a name and the role it behaves as, in each of the window's
// states (pages, settings, the cache page, the play list popover, the
// sign-in forms).

#include <QAbstractButton>
#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QWidget>

#include "CatalogueAlbum.h"
#include "DownloadItems.h"
#include "Downloads/RVDownloadManager.h"
#include "MainWindowFixture.h"
#include "Playback/RVPlayList.h"
#include "Playback/RVPlayer.h"
#include "UI/Account/RVLoginWindowController.h"
#include "UI/ControlBar.h"
#include "UI/Downloads/RVDownloadViewController.h"
#include "UI/Downloads/RVDownloadingView.h"
#include "UI/Downloads/SegmentedControl.h"
#include "UI/PlayList/RVPopoverSongListView.h"
#include "UI/RVMainWindow.h"
#include "UI/Settings/RVSettingViewController.h"

namespace {

bool isInteractive(QAccessible::Role role) {
    switch (role) {
        case QAccessible::Button:
        case QAccessible::CheckBox:
        case QAccessible::RadioButton:
        case QAccessible::Slider:
        case QAccessible::ComboBox:
        case QAccessible::EditableText:
        case QAccessible::ListItem:
        case QAccessible::Row:
        case QAccessible::Cell:
        case QAccessible::PageTab:
        case QAccessible::MenuItem:
        case QAccessible::SpinBox:
        case QAccessible::Link:
        case QAccessible::ButtonMenu:
        case QAccessible::ButtonDropDown:
        case QAccessible::TreeItem:
            return true;
        default:
            return false;
    }
}

QString nameOf(const QObject* object) {
    return QStringLiteral("%1 \"%2\"")
        .arg(QString::fromLatin1(object->metaObject()->className()), object->objectName());
}

// The object's class and name and those of the widgets around it.
QString describe(QAccessibleInterface* node) {
    QString text = QStringLiteral("role %1").arg(int(node->role()));
    QObject* object = node->object();
    if (object) text += QLatin1Char(' ') + nameOf(object);
    int owners = 0;
    for (QAccessibleInterface* up = node->parent(); up && owners < 2; up = up->parent()) {
        if (QObject* owner = up->object(); owner && owner != object) {
            text += QStringLiteral(" in ") + nameOf(owner);
            ++owners;
        }
    }
    return text;
}

// A widget that shows a pointing hand is clicked on: it must say it is a control.
bool looksClickable(QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    return widget && widget->testAttribute(Qt::WA_SetCursor) &&
           widget->cursor().shape() == Qt::PointingHandCursor;
}

// What a walk of the tree found: the faults, and the named controls it passed.
struct Walk {
    QStringList offenders;
    QSet<QObject*> named;
};

void collectOffenders(QAccessibleInterface* node, Walk& walk, int depth = 0) {
    if (!node || depth > 40) return;
    if (node->state().invisible) return;
    QStringList& offenders = walk.offenders;
    const QAccessible::Role role = node->role();
    const bool hasName = !node->text(QAccessible::Name).trimmed().isEmpty();
    if (isInteractive(role) && !hasName) offenders << QStringLiteral("no name: ") + describe(node);
    if (isInteractive(role) && hasName && node->object()) walk.named.insert(node->object());
    if (!isInteractive(role) && looksClickable(node->object()))
        offenders << QStringLiteral("clickable but not a control: ") + describe(node);
    // On Linux a drop-down list's name is its value; its label says what it sets.
    if (role == QAccessible::ComboBox && node->relations(QAccessible::Label).isEmpty())
        offenders << QStringLiteral("drop-down list without a label: ") + describe(node);
    if (role == QAccessible::Slider && !node->valueInterface())
        offenders << QStringLiteral("slider without a value: ") + describe(node);
    // The page's own content belongs to the page, not to the window.
    if (node->object() && node->object()->inherits("QWebEngineView")) return;
    for (int i = 0; i < node->childCount(); ++i) collectOffenders(node->child(i), walk, depth + 1);
}

// No faults, and the walk did reach the controls that must be there: an empty
// or cut-short tree has no faults either.
void expectNone(const Walk& walk, const QList<QWidget*>& reached, const QString& where) {
    EXPECT_TRUE(walk.offenders.isEmpty())
        << where.toStdString() << ": " << walk.offenders.size() << " offenders\n"
        << walk.offenders.join(QLatin1Char('\n')).toStdString();
    for (QWidget* control : reached)
        EXPECT_TRUE(walk.named.contains(control))
            << where.toStdString() << ": no named control for " << nameOf(control).toStdString();
}

class AccessibleTree : public MainWindowFixture {
protected:
    Walk offenders() {
        Walk found;
        collectOffenders(QAccessible::queryAccessibleInterface(&m_controller->window()), found);
        if (QWidget* popover = m_controller->popover())  // a window of its own
            collectOffenders(QAccessible::queryAccessibleInterface(popover), found);
        return found;
    }

    void fillQueueAndCache() {
        m_wiring->queue().setListArrayWithArray(
            albumTracks(service().baseUrl(), 1001, m_wiring->config().downloadMusicPath()));
        m_wiring->player().downloadingForPlay.set(true);  // the cached items stay waiting
        QList<OnlineItemPtr> tracks;
        for (int i = 0; i < 2; ++i)
            tracks << OnlineItemInfo::initWithInfoString(
                QStringLiteral("id=%1,name=Idle %1,album=Nowhere,artist=Nobody,albumid=9100")
                    .arg(910000 + i),
                m_wiring->config().downloadMusicPath());
        m_wiring->downloads().addDownloadItemWithArray(itemsFor(tracks));
    }

    // The control bar's buttons and both sliders, there in every state of the window.
    QList<QWidget*> controlBar() {
        ControlBar& bar = *m_controller->window().bottomBarView;
        return {bar.btnPrevious, bar.btnPlay,     bar.btnNext,     bar.btnPlayMode,
                bar.btnVolume,   bar.btnPlaylist, bar.sldPlayTime, bar.sldVolumn};
    }
};

TEST_F(AccessibleTree, EveryControlOfTheWindowHasANameAndARole) {
    signIn();
    fillQueueAndCache();
    expectNone(offenders(), controlBar(), QStringLiteral("the page view"));

    m_controller->preferencesSetting();
    RVSettingViewController& settings = *m_controller->settingsView();
    expectNone(offenders(),
               controlBar() + QList<QWidget*>{settings.btnCheckAutoPlay, settings.autoCacheButton,
                                              settings.manualCacheButton, settings.comboBoxCaches},
               QStringLiteral("the settings view"));

    m_controller->window().sidebarOutlineView->selectRow(RVSelectTableView::kCacheRow);
    expectNone(offenders(), controlBar(), QStringLiteral("the cached list"));
    RVDownloadViewController& cache = *m_controller->cacheView();
    cache.segSelected->segmentButton(RVDownloadViewController::kCachingSegment)->click();
    expectNone(offenders(),
               controlBar() + QList<QWidget*>{cache.downloadingView->btnPauseAll,
                                              cache.segSelected->segmentButton(0)},
               QStringLiteral("the list being cached"));

    m_controller->showPlayListPopover();
    expectNone(offenders(), controlBar(), QStringLiteral("the play list popover"));
}

TEST_F(AccessibleTree, TheSignInFormsHaveNamedFields) {
    RVLoginWindowController& signIn = *m_controller->signInWindow();
    ASSERT_TRUE(signIn.isVisible());
    for (LoginView view : {LoginView::Choice, LoginView::OwnAccount, LoginView::Registration}) {
        signIn.setwindowFrameWithLoginType(view);
        QList<QWidget*> fields;
        for (QWidget* child : signIn.loginBox()->findChildren<QWidget*>())
            if (child->isVisible() &&
                (qobject_cast<QAbstractButton*>(child) || qobject_cast<QLineEdit*>(child)))
                fields << child;
        ASSERT_GE(fields.size(), 3) << int(view);
        expectNone(offenders(), fields, QStringLiteral("sign-in view %1").arg(int(view)));
    }
}

}  // namespace
