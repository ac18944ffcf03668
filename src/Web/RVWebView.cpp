/*
 * Hosts the service's pages with a two-way bridge. A BridgeHost registered as "vesk" on a web
 * channel receives page commands. An injected script built from bridge.js carries the allowed
 * origins, the current answers and the channel script into each new document. Query commands are
 * answered from m_answers, which refreshState reloads, re-injects and pushes to live pages through
 * stateChanged. RVWebPage keeps navigation on own or navigable origins and sends clicked foreign
 * links to the desktop browser.
 */
#include "RVWebView.h"

#include <QDesktopServices>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QWebChannel>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>

namespace {

const QString kScriptName = QStringLiteral("vesk-bridge");

// Reads a bundled resource as UTF-8; a file that cannot be opened gives an empty text.
QString resourceText(const QString& path) {
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return QString::fromUtf8(file.readAll());
}

// Navigation stays on the service's own pages; other addresses open outside.
class RVWebPage : public QWebEnginePage {
public:
    RVWebPage(RVWebView& view, QWebEngineProfile* profile)
        : QWebEnginePage(profile, &view), m_view(view) {}

protected:
    // Allowed addresses load in the view; a foreign link clicked in the main frame opens in the
    // desktop browser, and every other foreign navigation, redirects and subframes included, is
    // dropped.
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override {
        if (m_view.mayNavigateTo(url)) return true;
        if (isMainFrame && type == NavigationTypeLinkClicked) QDesktopServices::openUrl(url);
        return false;
    }
    // Alerts are swallowed and confirms answer false, so a page script never waits on a dialog.
    void javaScriptAlert(const QUrl&, const QString&) override {}
    bool javaScriptConfirm(const QUrl&, const QString&) override { return false; }

private:
    RVWebView& m_view;
};

}  // namespace

// The object page script reaches over the web channel as "vesk".
class BridgeHost : public QObject {
    Q_OBJECT

public:
    explicit BridgeHost(RVWebView& view) : m_view(view) {}

public slots:
    void command(const QString& text) {
        if (!m_view.isOwnOrigin(m_view.page()->url())) return;  // never for a page of elsewhere
        // The result is discarded here; query answers reach the page from the state it holds,
        // pushed through stateChanged.
        m_view.callrvmusic(text);
    }

signals:
    // Emitted by refreshState with the answers as JSON, for pages already loaded.
    void stateChanged(const QString& json);

private:
    RVWebView& m_view;
};

RVWebView::RVWebView(Environment environment, QWidget* parent)
    : QWebEngineView(parent), m_environment(std::move(environment)) {
    // The page is a child of the view and uses the default profile, which every view shares.
    setPage(new RVWebPage(*this, QWebEngineProfile::defaultProfile()));
    setContextMenuPolicy(Qt::NoContextMenu);
    setAcceptDrops(false);
    // Parented to the view, so the channel, host and page are all destroyed with the view.
    m_host = new BridgeHost(*this);
    m_host->setParent(this);
    m_channel = new QWebChannel(this);
    m_channel->registerObject(QStringLiteral("vesk"), m_host);
    // The channel is exposed in the main world, the same world the injected script runs in.
    page()->setWebChannel(m_channel, QWebEngineScript::MainWorld);
    m_channelScript = resourceText(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    m_bridgeTemplate = resourceText(QStringLiteral(":/web/bridge.js"));
    // Installs the script with the first answers before any page loads, so the first document
    // already starts with state.
    refreshState();
}

RVWebView::~RVWebView() = default;

QString RVWebView::originOf(const QUrl& url) {
    return url.scheme() + QStringLiteral("://") + url.host() +
           (url.port() >= 0 ? QStringLiteral(":%1").arg(url.port()) : QString());
}

bool RVWebView::isOwnOrigin(const QUrl& url) const {
    // qrc pages count as own, so the bundled offline page keeps the bridge.
    return url.scheme() == u"qrc" || m_environment.allowedOrigins.contains(originOf(url));
}

bool RVWebView::mayNavigateTo(const QUrl& url) const {
    // data: and about: addresses always load in the view, so about:blank and inline documents are
    // never sent to the browser.
    return isOwnOrigin(url) || url.scheme() == u"data" || url.scheme() == u"about" ||
           m_environment.navigableOrigins.contains(originOf(url));
}

void RVWebView::setCallbackDelegate(QObject* owner, std::function<void(const QString&)> callback) {
    // Held as a QPointer: once the owner is destroyed, page messages are dropped even though the
    // callback is still stored.
    m_delegate = owner;
    m_callback = std::move(callback);
}

std::optional<QString> RVWebView::callrvmusic(const QString& command) {
    // Query commands return the latest answers without reaching the delegate; "getip" answers
    // nothing while ip is unset.
    if (command == u"getplaystatus") return m_answers.playStatus;
    if (command == u"getplayid") return m_answers.playId;
    if (command == u"continue" || command == u"pause") {
        if (m_environment.playOrPause) m_environment.playOrPause();
        return std::nullopt;
    }
    if (command == u"getip") return m_answers.ip;
    if (command == u"getuser") return m_answers.user;
    // Any other command, unknown ones included, goes to the delegate's callback unchanged.
    if (m_delegate && m_callback) m_callback(command);
    return std::nullopt;
}

void RVWebView::refreshState() {
    // Without an answers function the previous answers are kept and still pushed.
    if (m_environment.answers) m_answers = m_environment.answers();
    installScript();
    // The script covers the next document; the signal covers pages already loaded.
    emit m_host->stateChanged(m_answers.toJson());
}

void RVWebView::installScript() {
    QJsonArray origins;
    for (const QString& origin : m_environment.allowedOrigins) origins.append(origin);
    QString source = m_bridgeTemplate;
    source.replace(QStringLiteral("__VESK_ORIGINS__"),
                   QString::fromUtf8(QJsonDocument(origins).toJson(QJsonDocument::Compact)));
    source.replace(QStringLiteral("__VESK_STATE__"), m_answers.toJson());
    source.replace(QStringLiteral("// __VESK_CHANNEL_SCRIPT__"), m_channelScript);
    QWebEngineScriptCollection& scripts = page()->scripts();
    // Earlier copies are removed first, so only one bridge script, carrying the latest state, runs
    // in each document.
    for (const QWebEngineScript& old : scripts.find(kScriptName)) scripts.remove(old);
    QWebEngineScript script;
    script.setName(kScriptName);
    // Runs at document creation in the main frame only, so the bridge is in place before the
    // page's own scripts run.
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    script.setSourceCode(source);
    scripts.insert(script);
}

void RVWebView::callPageFunction(const QString& name, const QString& argument) {
    if (!isOwnOrigin(page()->url())) return;
    // Name and argument are passed as one-element JSON array literals, so quotes or backslashes in
    // them stay inside the strings: "onPlayMusic" becomes ["onPlayMusic"] and is read back as
    // n[0].
    const QString encodedName =
        QString::fromUtf8(QJsonDocument(QJsonArray{name}).toJson(QJsonDocument::Compact));
    const QString encodedArgument =
        QString::fromUtf8(QJsonDocument(QJsonArray{argument}).toJson(QJsonDocument::Compact));
    // Calls the page function only when it is a global function; otherwise nothing happens.
    page()->runJavaScript(
        QStringLiteral("(function(n,a){var f=window[n[0]];typeof f==='function'&&f(a[0]);})(%1,%2)")
            .arg(encodedName, encodedArgument),
        QWebEngineScript::MainWorld);
}

#include "RVWebView.moc"

bool RVWebView::focusNextPrevChild(bool next) {
    auto step = [next](QWidget* from) {
        return next ? from->nextInFocusChain() : from->previousInFocusChain();
    };
    // From the place of the view's container: the engine makes the drawing surface that
    // holds the focus when it likes, and the chain takes it in at its end.
    QWidget* place = parentWidget() ? parentWidget() : this;
    // Walks the focus chain from the container until it comes round to it again, skipping the
    // container's own descendants, widgets of other windows, and hidden, disabled or
    // non-tab-focusable widgets; the first one left gets focus.
    for (QWidget* other = step(place); other != place; other = step(other)) {
        if (place->isAncestorOf(other) || other->window() != window() || !other->isVisible() ||
            !other->isEnabled() || !(other->focusPolicy() & Qt::TabFocus))
            continue;
        other->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return true;
    }
    // With no such widget, the web view's own handling takes over.
    return QWebEngineView::focusNextPrevChild(next);
}
