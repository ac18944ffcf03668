// vesk-service: the local stand-in for the online service.

#include <QCoreApplication>
#include <QDir>
#include <QSaveFile>

#include <csignal>
#include <cstdio>
#include <iostream>
#include <thread>

#include "Catalogue/CatalogueGenerator.h"
#include "Catalogue/FlacImporter.h"
#include "Platform/ThreadPerConnection.h"
#include "Server/RequestLog.h"
#include "Server/ServiceContext.h"
#include "Server/TrackInfo.h"

namespace {

// ensureDemoAccount below uses this name and password, and both are printed when the account is
// created.
const QString kDemoAccount = QStringLiteral("demo");
const QString kDemoPassword = QStringLiteral("vesk1234");

// Returns 1 so that main can write `return fail(...)`. Usage errors exit with 2 instead.
int fail(const QString& message) {
    std::cerr << "vesk-service: " << message.toStdString() << std::endl;
    return 1;
}

bool writeReadyFile(const QString& path, int port) {
    // QSaveFile writes to a temporary file and renames it on commit, so a process watching the
    // path never reads a partial port number.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.write(QByteArray::number(port) + '\n');
    return file.commit();
}

// Each album's play list text, as its page hands it over: <folder>/<album id>.txt.
void writePlaylists(const ServiceContext& context, const QString& folder,
                    const std::string& baseUrl) {
    // A failed mkpath is not checked. Each open below then fails, and that album's list is skipped
    // without a message.
    QDir().mkpath(folder);
    for (const CatalogueAlbum& album : context.catalogue.albums) {
        // Each list starts with a "play?position=0" line, followed by one info line per track.
        QString text = QStringLiteral("play?position=0\n");
        for (const CatalogueTrack& track : album.tracks)
            text += trackInfoString(album, track, baseUrl) + u'\n';
        QSaveFile file(folder + QStringLiteral("/%1.txt").arg(album.id));
        if (file.open(QIODevice::WriteOnly)) {
            file.write(text.toUtf8());
            file.commit();
        }
    }
}

// Stops the server on SIGINT or SIGTERM, from a thread of its own.
void stopOnSignals(httplib::Server& server, ServiceContext& context) {
    // Static because the detached thread reads the set after this function has returned.
    static sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // The signals are blocked in the calling thread before the server starts its threads. Threads
    // created later inherit the mask, so only sigwait receives SIGINT and SIGTERM. This must run
    // before any other thread exists.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::thread([&server, &context] {
        int received = 0;
        sigwait(&stopSignals, &received);
        // stopping is set before server.stop(), which makes listen_after_bind in main return.
        context.stopping = true;
        server.stop();
    }).detach();
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    QString error;
    bool wantsHelp = false;
    // Help exits with 0 and skips every other step. A parse error prints the message and the usage
    // text and exits with 2.
    const auto options = ServiceOptions::parse(argc, argv, &error, &wantsHelp);
    if (wantsHelp) {
        std::cout << ServiceOptions::helpText().toStdString();
        return 0;
    }
    if (!options) {
        std::cerr << "vesk-service: " << error.toStdString() << "\n\n"
                  << ServiceOptions::helpText().toStdString();
        return 2;
    }

    std::string keysError;
    // An empty --settings leaves the choice of file to the keys loader's default path.
    const std::string keysPath = options->settingsFile.isEmpty()
                                     ? vesk::ProtocolKeys::defaultPath()
                                     : options->settingsFile.toStdString();
    const auto keys = vesk::ProtocolKeys::load(keysPath, &keysError);
    if (!keys) return fail(QString::fromStdString(keysError));

    if (!QDir().mkpath(options->dataDirectory))
        return fail(QStringLiteral("cannot create %1").arg(options->dataDirectory));
    // Makes or loads the catalogue in the data directory and prints each progress line it reports.
    auto generated =
        ensureCatalogue(options->dataDirectory, options->plan,
                        [](const QString& line) { std::cout << line.toStdString() << std::endl; });
    if (!generated.catalogue) return fail(generated.error);
    Catalogue catalogue = std::move(*generated.catalogue);
    if (!options->importFolder.isEmpty()) {
        // Unreadable files are reported and skipped, and the import goes on; only the albums that
        // could be read are added.
        for (const QString& unreadable : importFlacFolder(options->importFolder, catalogue))
            std::cerr << "vesk-service: skipped " << unreadable.toStdString() << std::endl;
    }

    ServiceContext context(*options, *keys, std::move(catalogue));
    if (context.accounts.ensureDemoAccount(kDemoAccount, kDemoPassword))
        std::cout << "created the demo account: " << kDemoAccount.toStdString() << " / "
                  << kDemoPassword.toStdString() << std::endl;

    httplib::Server server;
    server.new_task_queue = [] { return new ThreadPerConnection; };
    server.set_tcp_nodelay(true);  // a head and a body written apart must not wait for an ACK
    // Address reuse for a quick restart, but never a port shared with a second instance.
    server.set_socket_options([](socket_t socket) {
        int yes = 1;
        ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    RequestLog requestLog(options->dataDirectory + QStringLiteral("/requests.jsonl"));
    // The logger runs once per request with the final response. requestLog lives in main's frame,
    // which lasts as long as the server is listening.
    server.set_logger(
        [&requestLog](const httplib::Request& request, const httplib::Response& response) {
            requestLog.write(request, response);
        });
    addConfigEndpoint(server, context);
    addAccountEndpoints(server, context);
    addOutsideSignInEndpoints(server, context);
    addAttributionEndpoint(server, context);
    addDownloadEndpoints(server, context);
    addLogEndpoints(server, context);
    addPageEndpoints(server, context);
    addControlEndpoints(server, context);

    const std::string host = options->host.toStdString();
    int port = options->port;
    // bind_to_any_port returns the chosen port, or -1 on failure. A failed fixed port is set to -1
    // so that both cases reach the check below. The message shows the requested port, which is 0
    // in the any-port case.
    if (port == 0) {
        port = server.bind_to_any_port(host);
    } else if (!server.bind_to_port(host, port)) {
        port = -1;
    }
    if (port <= 0)
        return fail(QStringLiteral("cannot listen on %1:%2").arg(options->host).arg(options->port));

    writePlaylists(context, options->dataDirectory + QStringLiteral("/playlists"),
                   "http://" + (host == "0.0.0.0" ? std::string("127.0.0.1") : host) + ":" +
                       std::to_string(port) + "/");
    // Signal handling is set up before serving starts, so a SIGINT or SIGTERM that arrives during
    // serving stops the server cleanly.
    stopOnSignals(server, context);
    std::cout << "vesk-service listening on http://" << host << ":" << port << "/ (port " << port
              << ")" << std::endl;
    // The socket is already bound, so a reader of the ready file can connect as soon as the port
    // appears in it. If writing fails, the service exits without serving.
    if (!options->readyFile.isEmpty() && !writeReadyFile(options->readyFile, port))
        return fail(QStringLiteral("cannot write %1").arg(options->readyFile));
    // Blocks until the signal thread calls server.stop(), then main exits with 0.
    server.listen_after_bind();
    return 0;
}
