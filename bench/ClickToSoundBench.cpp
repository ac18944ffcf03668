// Click to sound in the desktop window: the real main window in process (its
// web view, the page bridge and the control bar) over a stand-in service,
// playing into vesk's Pulse sink on a private PipeWire, or into the paced
// capture sink where no PipeWire starts (the output says which). Each figure
// is the median of 20 runs, with min and max, for the stand-in at full speed
// and with every track file and address request throttled to 2 MB/s with
// 50 ms before each answer:
//  - a click on an album page's play button (by script in the page, so it
//    goes through the page's own handler and the bridge) to the first write
//    of sound into the sink; every run streams the track afresh;
//  - a press of the control bar's "next" to the first write holding the next
//    track's first samples, with the next track prepared and not.
// Printed as one table beside the goals, with where the time went on the way
// (from the player's and the sinks' own signals), and written to
// build/click-bench.json.

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEnginePage>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <optional>
#include <vector>

#include "Account/RVLoginController.h"
#include "Account/UserManager.h"
#include "App/Wiring/Wiring.h"
#include "CatalogueAlbum.h"
#include "Engine/Output/SignalPathVerdict.h"
#include "Engine/Output/SinkChoice.h"
#include "Eventually.h"
#include "Http.h"
#include "IsolatedHome.h"
#include "MemoryKeyring.h"
#include "OwnSessionBus.h"
#include "PipeWireServer.h"
#include "Playback/PlayCache.h"
#include "Playback/RVPlayer.h"
#include "ServiceConfig.h"
#include "ServiceProcess.h"
#include "UI/AppStyle.h"
#include "UI/ControlBar.h"
#include "UI/RVMainWindow.h"
#include "UI/RVMainWindowController.h"
#include "Web/RVMainWebViewController.h"
#include "Web/RVWebView.h"
#include "Web/RootSandbox.h"
#include "Web/SoftwareRendering.h"

namespace {

constexpr int kRuns = 20;
constexpr int kClickAlbum = 1003;  // 24/96, two tracks: the first has one to prepare after it
constexpr int kTimeoutMs = 10000;

using Clock = std::chrono::steady_clock;
using Instant = std::optional<Clock::time_point>;

double msSince(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// Woken every few milliseconds instead of spinning: the web engine, the
// decoder and the sound server share the processors with this loop.
template <typename Condition>
bool waitFor(Condition condition, int timeoutMs = kTimeoutMs) {
    return eventuallyAsleep(condition, timeoutMs, 5);
}

// What reached the sinks since the watch was last armed, stamped as it came:
// a sink asked to open and open, the first write with sound in it (a byte that
// is not zero) and the first write holding the awaited bytes (also when they
// begin at the end of the write before). Written on the playback thread, read
// on the main thread.
class SinkWatch {
public:
    struct Heard {
        Instant asked;
        Instant opened;
        Instant sound;
        Instant awaited;
    };

    void arm(const QByteArray& awaited = {}) {
        std::lock_guard lock(m_mutex);
        m_awaited = awaited;
        m_tail.clear();
        m_heard = {};
    }
    void asked() { stamp(&Heard::asked); }
    void opened() { stamp(&Heard::opened); }
    void wrote(const std::uint8_t* data, std::int64_t bytes) {
        const Clock::time_point now = Clock::now();
        std::lock_guard lock(m_mutex);
        if (!m_heard.sound &&
            std::any_of(data, data + bytes, [](std::uint8_t b) { return b != 0; }))
            m_heard.sound = now;
        if (m_awaited.isEmpty() || m_heard.awaited) return;
        const QByteArray seen =
            m_tail + QByteArray::fromRawData(reinterpret_cast<const char*>(data), bytes);
        const qsizetype at = seen.indexOf(m_awaited);
        if (at >= 0) m_heard.awaited = at < m_tail.size() ? m_tailWrittenAt : now;
        m_tail = seen.right(m_awaited.size() - 1);
        m_tailWrittenAt = now;
    }
    Heard heard() const {
        std::lock_guard lock(m_mutex);
        return m_heard;
    }

private:
    void stamp(Instant Heard::*point) {
        const Clock::time_point now = Clock::now();
        std::lock_guard lock(m_mutex);
        if (!(m_heard.*point)) m_heard.*point = now;
    }

    mutable std::mutex m_mutex;
    QByteArray m_awaited;
    QByteArray m_tail;  // the last bytes written, for awaited bytes cut across two writes
    Clock::time_point m_tailWrittenAt;
    Heard m_heard;
};

// A sink that passes every call on to the sink it wraps and tells the watch
// when it is asked to open, when it has opened and what is written to it.
class WatchedSink : public AudioSink {
public:
    WatchedSink(std::unique_ptr<AudioSink> sink, SinkWatch& watch)
        : m_sink(std::move(sink)), m_watch(watch) {}

    std::optional<AudioFormat> open(const AudioFormat& wanted, QString* error) override {
        m_watch.asked();
        const std::optional<AudioFormat> format = m_sink->open(wanted, error);
        if (format) {
            m_frameBytes = format->bytesPerFrame();
            m_watch.opened();
        }
        return format;
    }
    bool write(const std::uint8_t* data, std::int64_t frames) override {
        m_watch.wrote(data, frames * m_frameBytes);
        return m_sink->write(data, frames);
    }
    void pause(bool paused) override { m_sink->pause(paused); }
    std::int64_t latencyFrames() const override { return m_sink->latencyFrames(); }
    void drain() override { m_sink->drain(); }
    void close() override { m_sink->close(); }
    QString name() const override { return m_sink->name(); }
    void discard() override { m_sink->discard(); }
    void interrupt() override { m_sink->interrupt(); }

private:
    std::unique_ptr<AudioSink> m_sink;
    SinkWatch& m_watch;
    std::int64_t m_frameBytes = 0;
};

// When the player took a track up since the watch was last armed: its
// download for play ran (begun, or a prepared one taken over), and its first
// bytes were on disk with the engine told to play. Main thread.
class PlayerWatch {
public:
    explicit PlayerWatch(RVPlayer& player)
        : m_network(
              player.downloadingForPlay.observe([this](bool on) { stamp(on, m_downloading); })),
          m_playing(player.bIsPlaying.observe([this](bool on) { stamp(on, m_bytesOnDisk); })) {}

    void arm() {
        m_armed = true;
        m_downloading.reset();
        m_bytesOnDisk.reset();
    }
    Instant downloading() const { return m_downloading; }
    Instant bytesOnDisk() const { return m_bytesOnDisk; }

private:
    void stamp(bool on, Instant& when) {
        if (m_armed && on && !when) when = Clock::now();
    }

    bool m_armed = false;
    Instant m_downloading;
    Instant m_bytesOnDisk;
    Observable<bool>::Subscription m_network;
    Observable<bool>::Subscription m_playing;
};

// The main window as the application builds it, over the stand-in at
// `serviceUrl`, in its own data folder with a keyring in memory; its sinks
// come from `makeSink`.
class BenchWindow {
public:
    BenchWindow(const QString& serviceUrl, MediaPlayer::SinkFactory makeSink)
        : m_serviceUrl(serviceUrl) {
        Wiring::Options options = optionsForService(m_dir.path(), serviceUrl);
        options.keyring = &m_keyring;
        options.makeSink = std::move(makeSink);
        m_wiring = std::make_unique<Wiring>(std::move(options));
    }
    ~BenchWindow() {
        stop();
        m_controller.reset();
        m_pages.reset();
    }

    // Shows the window and signs the demo user in; false when either fails.
    bool open() {
        if (!m_wiring->startLocalTrackServer()) return false;
        Wiring& w = *m_wiring;
        m_pages = std::make_unique<RVMainWebViewController>(RVMainWebViewController::Environment{
            &w.config(), &w.queue(), &w.player(), &w.downloads(), &w.playbackState(), &w.users()});
        m_controller = std::make_unique<RVMainWindowController>(RVMainWindowController::Environment{
            &w.config(), &w.queue(), &w.player(), &w.downloads(), &w.users(), &w.login(),
            m_pages.get(), &w.registration()});
        m_controller->initMainWindowInfo();
        m_controller->showWindow();
        m_wiring->login().ruvoLoginWithUserInfo(QStringLiteral("demo"), QStringLiteral("vesk1234"));
        return waitFor([&] { return m_wiring->users().loginState() == 1; });
    }

    // The album's page in the window's web view, its play buttons there.
    bool openAlbum(int albumId) {
        m_albumTracks = albumTracks(m_serviceUrl, albumId, m_wiring->config().downloadMusicPath());
        m_pages->loadUrlWithURL(m_serviceUrl +
                                QStringLiteral("vesk/albumdetail.html?aid=%1").arg(albumId));
        const QString shown = QStringLiteral(
                                  "location.search === '?aid=%1' && "
                                  "document.querySelectorAll('button.play').length > 0")
                                  .arg(albumId);
        return !m_albumTracks.isEmpty() && waitFor([&] { return evaluate(shown).toBool(); });
    }

    void clickPlay(int index) {
        m_pages->webView()->page()->runJavaScript(
            QStringLiteral("document.querySelectorAll('button.play')[%1].click()").arg(index));
    }
    void pressNext() { m_controller->window().bottomBarView->btnNext->click(); }

    // Stops as signing out does (the sound, the track's download and the
    // prepared track), then deletes the open album's files from the play
    // cache, whole copies and partial ones: its tracks stream from the network
    // again. Other albums' files stay, so a check still on its way finds its
    // file. False when a file stays.
    bool stopAndForgetAlbum() {
        stop();
        const PlayCache& cache = m_wiring->playCache();
        bool gone = true;
        for (const OnlineItemPtr& track : m_albumTracks) {
            for (const QString& file :
                 {cache.temporaryFileFor(*track), cache.completeFileFor(*track)}) {
                QFile::remove(file);
                gone = gone && !QFile::exists(file);
            }
        }
        return gone;
    }

    RVPlayer& player() { return m_wiring->player(); }

private:
    void stop() {
        player().playItemIndex(-1, true);
        waitFor([&] { return !player().isPlaying(); });
    }

    QVariant evaluate(const QString& script) {
        QVariant result;
        bool done = false;
        m_pages->webView()->page()->runJavaScript(script, [&](const QVariant& value) {
            result = value;
            done = true;
        });
        waitFor([&] { return done; });
        return result;
    }

    QString m_serviceUrl;
    QTemporaryDir m_dir;
    MemoryKeyring m_keyring;
    std::unique_ptr<Wiring> m_wiring;
    std::unique_ptr<RVMainWebViewController> m_pages;
    std::unique_ptr<RVMainWindowController> m_controller;
    QList<OnlineItemPtr> m_albumTracks;  // of the album opened last
};

// One run: milliseconds from the press to the sound and to the points on the
// way there; nothing where a point was not seen.
struct Run {
    std::optional<double> pressReturnedMs;  // the main thread was back from the press
    std::optional<double> downloadingMs;
    std::optional<double> bytesOnDiskMs;
    std::optional<double> sinkAskedMs;
    std::optional<double> sinkOpenedMs;
    std::optional<double> soundMs;
};

struct Stage {
    const char* key;  // in the JSON
    const char* label;
    std::optional<double> Run::*point;
};

const Stage kStages[] = {{"pressReturnedMs", "press returned", &Run::pressReturnedMs},
                         {"downloadingMs", "download for play on", &Run::downloadingMs},
                         {"bytesOnDiskMs", "first bytes on disk", &Run::bytesOnDiskMs},
                         {"sinkAskedMs", "sink asked to open", &Run::sinkAskedMs},
                         {"sinkOpenedMs", "sink open", &Run::sinkOpenedMs},
                         {"soundMs", "sound", &Run::soundMs}};

struct Spread {
    double median = 0;
    double min = 0;
    double max = 0;
    int count = 0;
};

Spread spreadOf(std::vector<double> values) {
    if (values.empty()) return {};
    std::sort(values.begin(), values.end());
    return {values[values.size() / 2], values.front(), values.back(), int(values.size())};
}

Spread spreadOf(const std::vector<Run>& runs, std::optional<double> Run::*point) {
    std::vector<double> values;
    for (const Run& run : runs)
        if (run.*point) values.push_back(*(run.*point));
    return spreadOf(values);
}

std::optional<double> after(Clock::time_point start, Instant when) {
    return when ? std::optional<double>(msSince(start, *when)) : std::nullopt;
}

Run runOf(Clock::time_point start, Clock::time_point pressReturned, const PlayerWatch& player,
          const SinkWatch::Heard& sink, Instant sound) {
    return {after(start, pressReturned),        after(start, player.downloading()),
            after(start, player.bytesOnDisk()), after(start, sink.asked),
            after(start, sink.opened),          after(start, sound)};
}

// The runs of one figure for one link.
struct Series {
    std::vector<Run> runs;
    int notStreamed = 0;    // clicks the player did not take to the network
    int foundPrepared = 0;  // "next" presses that found the next track prepared
};

class Bench {
public:
    Bench(BenchWindow& window, SinkWatch& sink, QByteArray nextTrackStart)
        : m_window(window),
          m_sink(sink),
          m_taken(window.player()),
          m_nextTrackStart(std::move(nextTrackStart)) {}

    // The album's first play button clicked in the page, from a stopped player
    // and none of the album's files in the play cache, to its first sound.
    Run click(Series& series) {
        if (!m_window.stopAndForgetAlbum()) return {};
        m_sink.arm();
        m_taken.arm();
        const Clock::time_point start = Clock::now();
        m_window.clickPlay(0);
        const Clock::time_point returned = Clock::now();
        waitFor([&] { return m_sink.heard().sound.has_value(); });
        if (!m_taken.downloading()) ++series.notStreamed;
        const SinkWatch::Heard heard = m_sink.heard();
        return runOf(start, returned, m_taken, heard, heard.sound);
    }

    // The first track of the open album played by its button; once it sounds
    // (and, when `prepared`, once the engine holds the next track ready),
    // "next" in the control bar to the next track's first samples.
    Run next(bool prepared, Series& series) {
        if (!m_window.stopAndForgetAlbum()) return {};
        m_sink.arm();
        m_window.clickPlay(0);
        if (!waitFor([&] { return m_sink.heard().sound.has_value(); })) return {};
        if (prepared && !waitFor([&] { return m_window.player().isNextReady(); })) return {};
        if (m_window.player().isNextReady()) ++series.foundPrepared;
        m_window.player().setVolume(1.0F);  // the samples pass unscaled: the marker stays exact
        m_sink.arm(m_nextTrackStart);
        m_taken.arm();
        const Clock::time_point start = Clock::now();
        m_window.pressNext();
        const Clock::time_point returned = Clock::now();
        waitFor([&] { return m_sink.heard().awaited.has_value(); });
        const SinkWatch::Heard heard = m_sink.heard();
        return runOf(start, returned, m_taken, heard, heard.awaited);
    }

private:
    BenchWindow& m_window;
    SinkWatch& m_sink;
    PlayerWatch m_taken;
    QByteArray m_nextTrackStart;
};

struct Link {
    const char* name;
    const char* key;  // in the JSON
};

struct LinkFigures {
    Series click;
    Series nextPrepared;
    Series nextNotPrepared;
};

// Every track file and every address request of the run throttled, each answer 50 ms late.
bool throttle(const QString& serviceUrl) {
    for (const char* path : {"files/", "antivesk.s"}) {
        const HttpResult added = Http::post(
            serviceUrl + QStringLiteral("__control/faults"),
            QStringLiteral(R"({"path":"%1","throttle":2000000,"latency":50})").arg(path).toUtf8(),
            "application/json");
        if (added.status != 200) return false;
    }
    return true;
}

// A figure whose album page does not load has no runs.
LinkFigures measureLink(Bench& bench, BenchWindow& window, int gaplessAlbumId) {
    LinkFigures figures;
    if (window.openAlbum(kClickAlbum)) {
        for (int i = 0; i < kRuns; ++i) figures.click.runs.push_back(bench.click(figures.click));
    } else {
        std::fprintf(stderr, "the page of album %d did not load\n", kClickAlbum);
    }
    if (!window.openAlbum(gaplessAlbumId)) {
        std::fprintf(stderr, "the page of album %d did not load\n", gaplessAlbumId);
        return figures;
    }
    for (int i = 0; i < kRuns; ++i) {
        figures.nextPrepared.runs.push_back(bench.next(true, figures.nextPrepared));
        figures.nextNotPrepared.runs.push_back(bench.next(false, figures.nextNotPrepared));
    }
    return figures;
}

// "  61.2    50.1    90.2  <= 100 ok  "; a note of the runs that never sounded.
QString cell(const Series& series, double goalMs) {
    const Spread s = spreadOf(series.runs, &Run::soundMs);
    if (s.count == 0) return QStringLiteral("%1").arg(QStringLiteral("no run sounded"), -38);
    QString text = QStringLiteral("%1 %2 %3  <= %4 %5")
                       .arg(s.median, 7, 'f', 1)
                       .arg(s.min, 7, 'f', 1)
                       .arg(s.max, 7, 'f', 1)
                       .arg(goalMs, 3, 'f', 0)
                       .arg(s.median <= goalMs ? QStringLiteral("ok  ") : QStringLiteral("OVER"));
    if (s.count < kRuns) text += QStringLiteral(" (%1 failed)").arg(kRuns - s.count);
    return text;
}

QString medianOf(const Series& series, std::optional<double> Run::*point) {
    const Spread s = spreadOf(series.runs, point);
    if (s.count == 0) return QStringLiteral("-");
    QString text = QString::number(s.median, 'f', 1);
    if (s.count < kRuns) text += QStringLiteral(" (%1 runs)").arg(s.count);
    return text;
}

QJsonObject json(const Series& series, double goalMs) {
    const Spread s = spreadOf(series.runs, &Run::soundMs);
    QJsonObject stages;
    for (const Stage& stage : kStages) {
        const Spread p = spreadOf(series.runs, stage.point);
        if (p.count > 0) stages.insert(QLatin1String(stage.key), p.median);
    }
    return {{"medianMs", s.median},    {"minMs", s.min},     {"maxMs", s.max},
            {"goalMs", goalMs},        {"sounded", s.count}, {"failed", kRuns - s.count},
            {"stagesMedianMs", stages}};
}

struct Figure {
    const char* name;
    Series LinkFigures::*series;
    double goalMs[2];  // the goal on each link
};

void printTable(const Link (&links)[2], const LinkFigures (&figures)[2], const Figure (&rows)[3]) {
    std::printf("\n%-34s %-39s %s\n", qPrintable(QStringLiteral("ms, %1 runs each").arg(kRuns)),
                links[0].name, links[1].name);
    std::printf("%-34s %-39s %s\n", "", " median     min     max  goal",
                " median     min     max  goal");
    for (const Figure& row : rows)
        std::printf("%-34s %s %s\n", row.name,
                    qPrintable(cell(figures[0].*row.series, row.goalMs[0])),
                    qPrintable(cell(figures[1].*row.series, row.goalMs[1])));
    QStringList labels;
    for (const Stage& stage : kStages) labels << QLatin1String(stage.label);
    std::printf("\nmedians from the press, ms: %s\n",
                qPrintable(labels.join(QStringLiteral(" / "))));
    for (int l = 0; l < 2; ++l) {
        for (const Figure& row : rows) {
            QStringList medians;
            for (const Stage& stage : kStages)
                medians << medianOf(figures[l].*row.series, stage.point);
            std::printf("  %-34s %-26s %s\n", row.name, links[l].name,
                        qPrintable(medians.join(QStringLiteral(" / "))));
        }
        std::printf(
            "  %s: %d of %d clicks did not stream (no download for play); \"next\" not "
            "prepared found the next track prepared at %d of %d presses\n",
            links[l].name, figures[l].click.notStreamed, kRuns,
            figures[l].nextNotPrepared.foundPrepared, kRuns);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // PipeWire's session manager wants a session bus: one of its own, never the desktop's.
    runOnOwnSessionBus(argc, argv, "VESK_CLICK_BENCH_BUS");
    const QByteArray bus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    QTemporaryDir home;
    useIsolatedHome(home.path());
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus);  // the private one stays
    qputenv("VESK_PROTOCOL_KEYS", ServiceProcess::protocolKeysFile().toUtf8());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS",
            "--disable-gpu --disable-background-networking --disable-component-update");
    allowWebEngineAsRoot();
    useSoftwareWebRendering();
    QApplication app(argc, argv);
    AppStyle::apply(app);

    ServiceProcess service;
    QString error;
    if (!service.start({}, &error)) {
        std::fprintf(stderr, "vesk-service did not start: %s\n", qPrintable(error));
        return 1;
    }
    const std::optional<GaplessAlbum> gapless = gaplessAlbum(service);
    if (!gapless) {
        std::fprintf(stderr, "the stand-in has no gapless album to press \"next\" in\n");
        return 1;
    }
    // Its second track starts loud: its first bytes are its own (24-bit: 3 bytes a sample).
    const QByteArray nextTrackStart =
        gapless->pcm.mid(gapless->trackFrames[0] * gapless->channels * 3, 64);

    PipeWireServer pipeWire;
    const bool device = pipeWire.start(&error, pipeWireRatesDropIn());
    const QString sinkName =
        device ? QStringLiteral("vesk's Pulse sink on a private PipeWire (null sink)")
               : QStringLiteral("the paced capture sink: NO PRIVATE PIPEWIRE (%1)").arg(error);
    std::printf("click to sound in the window; sink: %s\n", qPrintable(sinkName));
    SinkWatch sink;
    const MediaPlayer::SinkFactory makeSink =
        sinkMakerFor(device ? QStringLiteral("pulse") : QStringLiteral("capture"));
    BenchWindow window(service.baseUrl(), [&sink, makeSink] {
        return std::make_unique<WatchedSink>(makeSink(), sink);
    });
    if (!window.open()) {
        std::fprintf(stderr, "the window did not open with the demo user signed in\n");
        return 1;
    }
    Bench bench(window, sink, nextTrackStart);

    const Link links[2] = {{"full speed", "fullSpeed"}, {"2 MB/s + 50 ms a request", "throttled"}};
    const Figure rows[3] = {
        {"click -> first sound", &LinkFigures::click, {100, 250}},
        {"\"next\" -> its sound, prepared", &LinkFigures::nextPrepared, {5, 5}},
        {"\"next\" -> its sound, not prepared", &LinkFigures::nextNotPrepared, {100, 100}}};
    const char* keys[3] = {"click", "nextPrepared", "nextNotPrepared"};
    LinkFigures figures[2];
    figures[0] = measureLink(bench, window, int(gapless->albumId));
    if (!throttle(service.baseUrl())) {
        std::fprintf(stderr, "the stand-in refused the throttle rules\n");
        return 1;
    }
    figures[1] = measureLink(bench, window, int(gapless->albumId));
    Http::deleteResource(service.baseUrl() + QStringLiteral("__control/faults"));
    printTable(links, figures, rows);

    QJsonObject out{{"sink", device ? QStringLiteral("pipewire") : QStringLiteral("capture")},
                    {"runs", kRuns}};
    for (int l = 0; l < 2; ++l) {
        QJsonObject link{{"clicksNotStreamed", figures[l].click.notStreamed},
                         {"notPreparedFoundPrepared", figures[l].nextNotPrepared.foundPrepared}};
        for (int r = 0; r < 3; ++r)
            link.insert(QLatin1String(keys[r]),
                        json(figures[l].*rows[r].series, rows[r].goalMs[l]));
        out.insert(QLatin1String(links[l].key), link);
    }
    QFile file(QStringLiteral(VESK_BUILD_DIR "/click-bench.json"));
    if (file.open(QIODevice::WriteOnly)) file.write(QJsonDocument(out).toJson());
    for (const LinkFigures& f : figures)
        for (const Series* s : {&f.click, &f.nextPrepared, &f.nextNotPrepared})
            if (spreadOf(s->runs, &Run::soundMs).count == 0) return 1;
    return 0;
}
