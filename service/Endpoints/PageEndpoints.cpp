// The service's pages (bundled HTML, CSS and script) and the small JSON API
// they read: albums with ready-made track info strings, articles and the
// signed-in user's favourites.

#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "Server/ServiceContext.h"
#include "Server/TrackInfo.h"

namespace {

// Qt resource prefix of the bundled pages. A route is the resource path with this prefix removed,
// so ":/pages/vesk/cal.html" is served at "/vesk/cal.html".
const QString kPagesRoot = QStringLiteral(":/pages");

// Chooses the type by suffix only. ".jsp" pages go out as HTML, and any unlisted suffix falls back
// to application/octet-stream.
std::string contentTypeOf(const QString& path) {
    if (path.endsWith(u".html") || path.endsWith(u".jsp")) return "text/html; charset=utf-8";
    if (path.endsWith(u".css")) return "text/css; charset=utf-8";
    if (path.endsWith(u".js")) return "text/javascript; charset=utf-8";
    if (path.endsWith(u".png")) return "image/png";
    if (path.endsWith(u".svg")) return "image/svg+xml";
    return "application/octet-stream";
}

// Serialises compactly. Anything that is not an array goes through toObject(), so a value that is
// neither array nor object comes out as "{}".
std::string json(const QJsonValue& value) {
    return (value.isArray() ? QJsonDocument(value.toArray()) : QJsonDocument(value.toObject()))
        .toJson(QJsonDocument::Compact)
        .toStdString();
}

// Links are built by appending to `base`. With no cover204 the placeholder SVG under vesk/assets
// is used, otherwise the file under files/. Tracks are added only when withTracks is set.
QJsonObject albumJson(const CatalogueAlbum& album, const std::string& base, bool withTracks) {
    const QString root = QString::fromStdString(base);
    QJsonObject o{
        {"id", album.id},
        {"title", album.title},
        {"artist", album.artist},
        {"released", album.released},
        {"blurb", album.blurb},
        {"format", album.formatLabel()},
        {"cover", album.cover204.isEmpty() ? root + QStringLiteral("vesk/assets/nocover.svg")
                                           : root + QStringLiteral("files/") + album.cover204}};
    if (!withTracks) return o;
    QJsonArray tracks;
    for (const CatalogueTrack& track : album.tracks) {
        // "format" gives bit depth and the rate in kHz to at most four significant digits: 24 bits
        // at 96000 Hz gives "24/96", and 16 bits at 44100 Hz gives "16/44.1".
        tracks.append(QJsonObject{{"id", track.id},
                                  {"number", track.number},
                                  {"name", track.name},
                                  {"seconds", track.seconds},
                                  {"format", QStringLiteral("%1/%2")
                                                 .arg(track.bitsPerSample)
                                                 .arg(track.sampleRate / 1000.0, 0, 'g', 4)},
                                  {"info", trackInfoString(album, track, base)}});
    }
    o.insert("tracks", tracks);
    return o;
}

// Uses AnswerCoding::Json, so the request's fault can also add latency, swap in a status, break
// the JSON text or pace the body.
void sendJson(ServiceContext& context, httplib::Response& response, const Fault& fault, int status,
              const std::string& body) {
    context.writer.send(response,
                        Answer{status, "application/json; charset=utf-8", body, AnswerCoding::Json},
                        fault);
}

}  // namespace

void addPageEndpoints(httplib::Server& server, ServiceContext& context) {
    // Every bundled page under its own path ("vesk/cal.html", "regterm.html", …).
    QDirIterator pages(kPagesRoot, QDir::Files, QDirIterator::Subdirectories);
    while (pages.hasNext()) {
        const QString resource = pages.next();
        const std::string route = resource.mid(kPagesRoot.size()).toStdString();
        // The handler holds the resource path by value but the context by reference, so the
        // ServiceContext must outlive the server. Each request reads the whole file again.
        server.Get(route, [&context, resource](const httplib::Request& request,
                                               httplib::Response& response) {
            QFile file(resource);
            file.open(QIODevice::ReadOnly);
            context.writer.send(response,
                                Answer{200, contentTypeOf(resource), file.readAll().toStdString()},
                                context.faultFor(request));
        });
    }
    server.Get("/", [](const httplib::Request&, httplib::Response& response) {
        response.set_redirect("/vesk/cal.html");
    });

    // Lists every catalogue album with its tracks. Links use the request's base URL, so they point
    // back at the host the client used.
    server.Get("/vesk/api/albums",
               [&context](const httplib::Request& request, httplib::Response& response) {
                   QJsonArray albums;
                   for (const CatalogueAlbum& album : context.catalogue.albums)
                       albums.append(albumJson(album, ServiceContext::baseUrl(request), true));
                   sendJson(context, response, context.faultFor(request), 200, json(albums));
               });

    server.Get("/vesk/api/album",
               [&context](const httplib::Request& request, httplib::Response& response) {
                   // A missing or non-numeric aid becomes 0 through toLongLong. An id with no
                   // album gets a 404 JSON message.
                   const CatalogueAlbum* album = context.catalogue.album(
                       QString::fromStdString(request.get_param_value("aid")).toLongLong());
                   if (album == nullptr) {
                       sendJson(context, response, context.faultFor(request), 404,
                                R"({"msg":"no such album"})");
                       return;
                   }
                   sendJson(context, response, context.faultFor(request), 200,
                            json(albumJson(*album, ServiceContext::baseUrl(request), true)));
               });

    server.Get("/vesk/api/favorites", [&context](const httplib::Request& request,
                                                 httplib::Response& response) {
        // The uid and sid must match the account's current session. A replaced or empty sid gives
        // 403.
        const auto account = context.accounts.account(
            QString::fromStdString(request.get_param_value("uid")).toLongLong(),
            QString::fromStdString(request.get_param_value("sid")));
        if (!account) {
            sendJson(context, response, context.faultFor(request), 403, R"({"msg":"请先登录"})");
            return;
        }
        QJsonArray albums, articles;
        for (qint64 id : account->favoriteAlbums) albums.append(id);
        for (qint64 id : account->favoriteArticles) articles.append(id);
        sendJson(context, response, context.faultFor(request), 200,
                 json(QJsonObject{{"albums", albums}, {"articles", articles}}));
    });

    server.Post("/vesk/api/favorite",
                [&context](const httplib::Request& request, httplib::Response& response) {
                    // Kind "article" edits article favourites and any other kind edits album
                    // favourites. on="1" adds the id and any other value removes it. A false
                    // result means no matching session and becomes 403.
                    const bool done = context.accounts.setFavorite(
                        QString::fromStdString(request.get_param_value("uid")).toLongLong(),
                        QString::fromStdString(request.get_param_value("sid")),
                        QString::fromStdString(request.get_param_value("kind")),
                        QString::fromStdString(request.get_param_value("id")).toLongLong(),
                        request.get_param_value("on") == "1");
                    sendJson(context, response, context.faultFor(request), done ? 200 : 403,
                             done ? R"({"msg":"ok"})" : R"({"msg":"请先登录"})");
                });
}
