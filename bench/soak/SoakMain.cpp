// A day of use in about ten minutes: the real application (its start-up,
// main window, web pages and bridge, player, track cache and sign-in) in this
// process, offscreen, over a stand-in service, and a vesk-cli playing beside
// it for the whole run. In eleven rounds (the first is the warm-up) it plays
// 300 tracks into a capture sink eight times faster than real time with
// seeks, pauses, "next" presses and play-mode changes mixed in; loads 1,000
// pages through the sidebar and the history and makes 5,000 bridge calls;
// signs in and out 100 times; adds, pauses, resumes and deletes cache
// downloads 50 times (through a 20 s service outage in the middle round); and
// opens and closes the play list, the settings and the cache page 200 times.
// Samples every second what each process holds and, after each round, what
// it holds once idle. Writes soak.json and soak.png to the folder given
// (default: soak) and exits 1 when the verdict fails. A second argument runs
// only that many rounds.

#include <QApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "App/AppDelegate.h"
#include "Catalogue/Catalogue.h"
#include "CatalogueAlbum.h"
#include "CliSoak.h"
#include "Eventually.h"
#include "FastCaptureSink.h"
#include "FlacProbe.h"
#include "Http.h"
#include "IsolatedHome.h"
#include "MemoryKeyring.h"
#include "OwnSessionBus.h"
#include "Platform/HeapUpkeep.h"
#include "Platform/PropertyList.h"
#include "Playback/RVPlayer.h"
#include "ResourceSampler.h"
#include "ServiceProcess.h"
#include "SoakPlot.h"
#include "SoakSession.h"
#include "SoakVerdict.h"
#include "StreamCheck.h"
#include "TrackDriver.h"
#include "UI/AppStyle.h"
#include "UI/RVMainWindow.h"
#include "UI/RVMainWindowController.h"
#include "Web/RootSandbox.h"
#include "Web/SoftwareRendering.h"
#include "Web/WebEngineSwitches.h"

namespace {

constexpr int kRounds = 11;  // the first is the warm-up
constexpr double kWarmUpSeconds = 60;
constexpr int kTracks = 300, kPageLoads = 1000, kBridgeCalls = 5000, kSignIns = 100,
              kCacheCycles = 50, kViewOpens = 200;
constexpr int kOutageRound = 5;  // the middle one
constexpr int kSpeed = 8;
// Idle threads of the thread pools end 30 s after their last task.
constexpr int kIdleWaitMs = 60'000;

// Round `round`'s share of `total`, the rounding spread over the rounds.
int shareOf(int total, int round) {
    return total * (round + 1) / kRounds - total * round / kRounds;
}

struct SoakCatalogue {
    QList<OnlineItemPtr> played;  // by the window
    QList<OnlineItemPtr> cached;  // the cache downloads' album
    QString cliAlbumList;         // vesk-cli's play list file
};

// Every album's tracks, and their decoded sound as the stream check's reference.
std::optional<SoakCatalogue> readCatalogue(const ServiceProcess& service,
                                           const QString& downloadPath, StreamCheck& windowCheck,
                                           StreamCheck& cliCheck) {
    const QString data = service.dataDirectory() + QStringLiteral("/data");
    const std::optional<Catalogue> catalogue =
        Catalogue::load(data + QStringLiteral("/catalogue.json"));
    if (!catalogue || catalogue->albums.size() < 3) return std::nullopt;
    SoakCatalogue soak;
    for (const CatalogueAlbum& album : catalogue->albums) {
        const QList<OnlineItemPtr> tracks =
            albumTracks(service.baseUrl(), int(album.id), downloadPath);
        const bool forCache = &album == &catalogue->albums.back();
        const bool forCli = &album == &catalogue->albums.front();
        if (forCache)
            soak.cached = tracks;
        else
            soak.played += tracks;
        if (forCli) soak.cliAlbumList = data + QStringLiteral("/playlists/%1.txt").arg(album.id);
        for (const CatalogueTrack& track : album.tracks) {
            QByteArray pcm;
            if (!probeFlac(data + QStringLiteral("/files/") + track.file, &pcm))
                return std::nullopt;
            windowCheck.addReference(pcm);
            if (forCli) cliCheck.addReference(pcm);
        }
    }
    if (!QFile::exists(soak.cliAlbumList)) return std::nullopt;
    return soak;
}

// Presses the default button of every question the window asks (a deletion
// to confirm, the network-lost notice), as a user would.
class QuestionAnswerer : public QObject {
public:
    QuestionAnswerer() {
        auto* look = new QTimer(this);
        connect(look, &QTimer::timeout, this, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box && box->defaultButton()) {
                ++answered;
                box->defaultButton()->click();
            }
        });
        look->start(50);
    }
    int answered = 0;
};

// What the watched processes hold once the application is idle: the window's
// threads and fds back at `base` (or, for the first moment, steady for three
// seconds in a row).
IdleMoment idleMoment(ResourceSampler& sampler, const std::optional<IdleMoment>& base) {
    QList<ProcessSeries> now = ResourceSampler::sampleNow();
    QList<ProcessSeries> previous;
    int steady = 0;
    eventuallyAsleep(
        [&] {
            sampler.heartbeat();
            now = ResourceSampler::sampleNow();
            if (base) {
                for (const ProcessSeries& process : now) {
                    if (process.kind == u"vesk-cli") continue;  // it plays all through
                    for (const ProcessSeries& before : base->processes) {
                        if (before.pid != process.pid) continue;
                        const ProcessSample& n = process.points.first().sample;
                        const ProcessSample& b = before.points.first().sample;
                        if (n.threads > b.threads || n.fds > b.fds || n.timerFds > b.timerFds)
                            return false;
                    }
                }
                return true;
            }
            const auto counts = [](const QList<ProcessSeries>& list) {
                QList<int> c;
                for (const ProcessSeries& p : list)
                    if (p.kind != u"vesk-cli")
                        c << p.points.first().sample.threads << p.points.first().sample.fds;
                return c;
            };
            steady = counts(now) == counts(previous) ? steady + 1 : 0;
            previous = now;
            return steady >= 30;  // looks every 100 ms
        },
        kIdleWaitMs, 100);
    sampler.mark(QStringLiteral("idle"));
    QMap<pid_t, QStringList> names;
    for (const ProcessSeries& process : now) names.insert(process.pid, threadNames(process.pid));
    return {sampler.seconds(), now, descriptorKinds(::getpid()), names};
}

// The window process's memory by mapping, for finding where growth went.
void saveMemoryMap(const QString& path) {
    QFile map(QStringLiteral("/proc/self/smaps"));
    QFile copy(path);
    if (map.open(QIODevice::ReadOnly) && copy.open(QIODevice::WriteOnly)) copy.write(map.readAll());
}

void writeReport(const QString& folder, const QJsonObject& report) {
    QFile file(folder + QStringLiteral("/soak.json"));
    if (file.open(QIODevice::WriteOnly))
        file.write(QJsonDocument(report).toJson(QJsonDocument::Indented));
}

QJsonArray seriesJson(const QList<ProcessSeries>& series) {
    QJsonArray processes;
    for (const ProcessSeries& process : series) {
        QJsonArray samples;
        for (const SamplePoint& p : process.points)
            samples.append(QJsonArray{p.seconds, p.sample.rssKb, p.sample.privateKb,
                                      p.sample.threads, p.sample.fds, p.sample.timerFds,
                                      p.sample.heapInUseKb, p.sample.heapHeldKb});
        processes.append(
            QJsonObject{{"pid", process.pid},
                        {"kind", process.kind},
                        {"columns", QJsonArray{"seconds", "rssKb", "privateKb", "threads", "fds",
                                               "timerFds", "heapInUseKb", "heapHeldKb"}},
                        {"samples", samples}});
    }
    return processes;
}

}  // namespace

int main(int argc, char** argv) {
    runOnOwnSessionBus(argc, argv, "VESK_SOAK_BUS");
    HeapUpkeep::limitArenas();  // as the application's start does
    const QByteArray bus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    QTemporaryDir home;
    useIsolatedHome(home.path());
    if (!bus.isEmpty()) qputenv("DBUS_SESSION_BUS_ADDRESS", bus);  // the private one stays
    qputenv("VESK_PROTOCOL_KEYS", ServiceProcess::protocolKeysFile().toUtf8());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    allowWebEngineAsRoot();
    useSoftwareWebRendering();
    useLeanWebEngine();
    QApplication app(argc, argv);
    AppStyle::apply(app);
    const QString out =
        QDir(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("soak")).absolutePath();
    QDir().mkpath(out);

    ServiceProcess service;
    QString error;
    if (!service.start({}, &error)) {
        std::fprintf(stderr, "soak: vesk-service did not start: %s\n", qPrintable(error));
        return 2;
    }
    StreamCheck windowCheck;
    StreamCheck cliCheck;
    const QString plist = home.filePath(QStringLiteral("Install.plist"));
    PropertyList::writeFile(plist, QVariantMap{{QStringLiteral("veskhost"), service.baseUrl()},
                                               {QStringLiteral("loginhost"), service.baseUrl()}});
    MemoryKeyring keyring;
    AppDelegate delegate([&](Wiring::Options& options) {
        options.config.installPlistPath = plist;
        options.keyring = &keyring;
        options.sessionValidationMs = 300;
        options.makeSink = [&windowCheck] {
            return std::make_unique<FastCaptureSink>(windowCheck, kSpeed);
        };
    });
    ResourceSampler sampler(std::chrono::seconds(120), [out, &sampler] {
        writeReport(out, {{"hung", true}, {"processes", seriesJson(sampler.series())}});
        std::_Exit(3);
    });
    delegate.applicationWillFinishLaunching();
    const std::optional<SoakCatalogue> catalogue = readCatalogue(
        service, delegate.wiring().config().downloadMusicPath(), windowCheck, cliCheck);
    if (!catalogue) {
        std::fprintf(stderr, "soak: the stand-in's catalogue could not be read and decoded\n");
        return 2;
    }
    if (!eventually([&] { return delegate.mainWindowController()->window().isVisible(); },
                    60'000)) {
        std::fprintf(stderr, "soak: the window did not show\n");
        return 2;
    }
    QuestionAnswerer answerer;
    QTimer checking;  // the sound is checked as it comes: the soak's own memory stays small
    QObject::connect(&checking, &QTimer::timeout, [&windowCheck] { windowCheck.check(); });
    checking.start(250);
    SoakSession session(delegate, service.baseUrl(), catalogue->cached, sampler);
    TrackDriver tracks(delegate.wiring().player(), delegate.wiring().queue(),
                       *delegate.mainWindowController(), catalogue->played);
    delegate.wiring().player().setVolume(1.0F);  // the samples pass unscaled: the check stays exact
    session.signIn();
    CliSoak cli(service.baseUrl(), home.filePath(QStringLiteral("cli")), catalogue->cliAlbumList);
    if (!cli.start(&error)) {
        std::fprintf(stderr, "soak: vesk-cli did not start: %s\n", qPrintable(error));
        return 2;
    }
    QStringList failures;
    QList<IdleMoment> idle;
    std::optional<IdleMoment> base;
    double warmUpEnd = 0;
    // Fewer rounds than all: a shorter run for trying the soak out.
    const int rounds = argc > 2 ? std::clamp(QByteArray(argv[2]).toInt(), 1, kRounds) : kRounds;
    for (int round = 0; round < rounds; ++round) {
        sampler.mark(QStringLiteral("round %1").arg(round));
        tracks.playUntil(kTracks * (round + 1) / kRounds);
        session.loadPagesUntil(kPageLoads * (round + 1) / kRounds);
        session.callBridge(shareOf(kBridgeCalls, round));
        session.openAndCloseViews(shareOf(kViewOpens, round));
        if (!eventuallyAsleep(
                [&] {
                    sampler.heartbeat();
                    windowCheck.check();
                    return tracks.reachedTarget();
                },
                180'000, 100))
            failures << QStringLiteral(
                            "round %1: %2 tracks started, not %3 (no progress for 3 minutes)")
                            .arg(round)
                            .arg(tracks.started())
                            .arg(kTracks * (round + 1) / kRounds);
        if (!tracks.stopAndWait(10'000))
            failures << QStringLiteral("round %1: playback did not stop").arg(round);
        windowCheck.check();
        session.cacheCycles(shareOf(kCacheCycles, round), round == kOutageRound);
        session.signInAndOut(shareOf(kSignIns, round));
        session.settle();
        if (round == 0) {
            eventuallyAsleep(
                [&] {
                    sampler.heartbeat();
                    return sampler.seconds() >= kWarmUpSeconds;
                },
                120'000, 200);
        }
        const IdleMoment moment = idleMoment(sampler, base);
        if (!base) {
            base = moment;
            warmUpEnd = moment.seconds;
            saveMemoryMap(out + QStringLiteral("/smaps-after-warm-up.txt"));
        }
        idle << moment;
        std::printf(
            "soak: round %d done at %.0f s: %d tracks, %d page loads, %d bridge calls, %d "
            "sign-ins, "
            "%d cache cycles, %d view rounds\n",
            round, sampler.seconds(), tracks.started(), session.pageLoads(), session.bridgeCalls(),
            session.signIns(), session.cacheCyclesDone(), session.viewOpens());
        std::fflush(stdout);
    }
    saveMemoryMap(out + QStringLiteral("/smaps-at-end.txt"));
    const CliSoak::Outcome cliOutcome = cli.finish(cliCheck);
    windowCheck.check(true);
    failures += session.failures();
    failures += cliOutcome.failures;
    if (windowCheck.damagedBytes() > 0)
        failures << QStringLiteral("the window's sound was damaged in %1 bytes: %2")
                        .arg(windowCheck.damagedBytes())
                        .arg(windowCheck.damage().join(QStringLiteral("; ")));
    const QList<ProcessSeries> series = sampler.series();
    const SoakVerdict verdict = SoakVerdict::judge(series, idle, warmUpEnd, failures);
    const QJsonObject counts{{"tracksStarted", tracks.started()},
                             {"twists", QJsonArray::fromStringList(tracks.twists())},
                             {"pageLoads", session.pageLoads()},
                             {"bridgeCalls", session.bridgeCalls()},
                             {"signInsAndOuts", session.signIns()},
                             {"cacheCycles", session.cacheCyclesDone()},
                             {"viewRounds", session.viewOpens()},
                             {"questionsAnswered", answerer.answered},
                             {"windowSoundBytesChecked", windowCheck.bytesChecked()},
                             {"windowSoundRuns", windowCheck.runs()},
                             {"cliSoundBytesChecked", cliCheck.bytesChecked()},
                             {"cliSoundRuns", cliCheck.runs()}};
    QJsonArray marks;
    for (const SoakMark& mark : sampler.marks())
        marks.append(QJsonObject{{"seconds", mark.seconds}, {"what", mark.what}});
    writeReport(out, {{"durationSeconds", sampler.seconds()},
                      {"warmUpEndSeconds", warmUpEnd},
                      {"counts", counts},
                      {"verdict", verdict.json},
                      {"marks", marks},
                      {"processes", seriesJson(series)}});
    const bool plotted =
        writeSoakPlot(out + QStringLiteral("/soak.png"), series, sampler.marks(), warmUpEnd);

    std::printf(
        "\nsoak: %.0f s; %d tracks started (%s); %d page loads, %d bridge calls, %d sign-ins and "
        "outs, "
        "%d cache cycles, %d rounds of play list, settings and cache page\n",
        sampler.seconds(), tracks.started(), qPrintable(tracks.twists().join(QStringLiteral(", "))),
        session.pageLoads(), session.bridgeCalls(), session.signIns(), session.cacheCyclesDone(),
        session.viewOpens());
    std::printf(
        "soak: sound checked bit-exact: window %.1f MB in %d runs, vesk-cli %.1f MB in %d runs\n",
        double(windowCheck.bytesChecked()) / 1e6, windowCheck.runs(),
        double(cliCheck.bytesChecked()) / 1e6, cliCheck.runs());
    for (const QString& line : verdict.findings) std::printf("  %s\n", qPrintable(line));
    std::printf("soak: %s; %s/soak.json%s\n", verdict.passed ? "PASSED" : "FAILED", qPrintable(out),
                plotted ? qPrintable(QStringLiteral(", %1/soak.png").arg(out))
                        : " (the plot could not be written)");
    return verdict.passed ? 0 : 1;
}
