// The download address ("antivesk.s?mid=…&format=flac…" → {"URL": …}) and
// the files themselves, with byte ranges and the transfer faults.

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <memory>

#include "Server/ServiceContext.h"

namespace {

// A Range header that asks for bytes the file does not have (416).
bool unsatisfiable(const httplib::Request& request, std::int64_t size) {
    // A range is refused if it starts at or past the end, is a zero-byte suffix (first negative,
    // last 0) or ends before it starts; e.g. for a 1000-byte file, 1000- and 500-400 are refused.
    // One bad range refuses the whole request.
    for (const auto& [first, last] : request.ranges) {
        if (first >= size || (first < 0 && last == 0)) return true;
        if (first >= 0 && last >= 0 && last < first) return true;
    }
    return false;
}

void refuseFlag(httplib::Response& response) {
    response.status = 400;
    response.set_content("the __fault flag is not understood\n", "text/plain");
}

std::string contentTypeOf(const QString& path) {
    if (path.endsWith(u".flac")) return "audio/flac";
    if (path.endsWith(u".jpg")) return "image/jpeg";
    return "application/octet-stream";
}

}  // namespace

void addDownloadEndpoints(httplib::Server& server, ServiceContext& context) {
    server.Get("/antivesk.s", [&context](const httplib::Request& request,
                                         httplib::Response& response) {
        bool flagOk = true;
        // A __fault flag that faultFor cannot parse clears flagOk and is answered with 400 before
        // any lookup.
        const Fault fault = context.faultFor(request, &flagOk);
        if (!flagOk) return refuseFlag(response);
        const CatalogueTrack* track = nullptr;
        // Only format=flac is looked up; other formats get the same 404 as an unknown track.
        if (request.get_param_value("format") == "flac")
            track = context.catalogue.track(
                QString::fromStdString(request.get_param_value("mid")).toLongLong());
        if (track == nullptr) {
            context.writer.send(
                response,
                Answer{404, "application/json", R"({"msg":"no such track"})", AnswerCoding::Json},
                fault);
            return;
        }
        const QString url =
            QString::fromStdString(ServiceContext::baseUrl(request)) + Catalogue::urlPath(*track);
        QJsonObject answer{{"URL", url}, {"size", track->fileSize}, {"format", "flac"}};
        // An address fault replaces the real URL while size and format stay unchanged.
        if (fault.addressUrl) answer.insert("URL", *fault.addressUrl);
        context.writer.send(
            response,
            Answer{200, "application/json",
                   QJsonDocument(answer).toJson(QJsonDocument::Compact).toStdString(),
                   AnswerCoding::Json},
            fault);
    });

    server.Get(R"(/files/(.+))", [&context](const httplib::Request& request,
                                            httplib::Response& response) {
        bool flagOk = true;
        const Fault fault = context.faultFor(request, &flagOk);
        if (!flagOk) return refuseFlag(response);
        // Drops the leading '/' before mapping to a file under filesDirectory; a path localPath
        // does not map gets 404.
        const QString urlPath = QString::fromStdString(request.path).mid(1);
        const auto localPath = context.catalogue.localPath(urlPath, context.filesDirectory);
        const QFileInfo info(localPath.value_or(QString()));
        if (!localPath || !info.isFile()) {
            response.status = 404;
            response.set_content("not found\n", "text/plain");
            return;
        }
        // Latency applies before every fault answer below, including the injected status.
        if (fault.latencyMs > 0) context.writer.wait(fault.latencyMs);
        // httplib cuts the body according to request.ranges when it sends, so clearing or
        // rewriting them here changes what the client receives.
        auto& ranges = const_cast<httplib::Request&>(request).ranges;
        if (fault.status != 0) {
            ranges.clear();  // the error page goes out whole, not cut to the range
            response.status = fault.status;
            response.set_content("<html><body>injected status</body></html>\n", "text/html");
            return;
        }
        if (fault.emptyFile) {  // a file of length 0, whatever range was asked for
            ranges.clear();
            response.status = 200;
            response.set_content(std::string(), contentTypeOf(urlPath));
            return;
        }
        const std::int64_t size = info.size();
        // Checked after the status and empty-file faults, so those answer even when the range is
        // bad.
        if (unsatisfiable(request, size)) {
            response.status = 416;
            response.set_header("Content-Range", "bytes */" + std::to_string(size));
            return;
        }

        Pacing pacing{fault.throttleBytesPerSecond, fault.dropAfterBytes, fault.stall,
                      fault.stallAfterBytes};
        const bool flac = urlPath.endsWith(u".flac");
        // FLAC files take the default throttle unless the fault sets its own; a zero rate means
        // the fault set none.
        if (flac && pacing.bytesPerSecond == 0)
            pacing.bytesPerSecond = context.options.throttleBytesPerSecond;
        // firstTransferOf is evaluated last, so only FLAC requests that would take the default
        // drop count toward it; later transfers of that path run whole.
        if (flac && pacing.dropAfterBytes < 0 && context.options.dropAfterBytes > 0 &&
            context.firstTransferOf(urlPath))
            pacing.dropAfterBytes = context.options.dropAfterBytes;

        // Shared so the reader lambda keeps the file open for as long as the body is streamed.
        auto file = std::make_shared<QFile>(*localPath);
        if (!file->open(QIODevice::ReadOnly)) {
            response.status = 500;
            return;
        }
        response.set_header("Accept-Ranges", "bytes");
        BodyReader reader = alteredBody(
            [file](std::int64_t offset, std::int64_t length) {
                // A failed seek yields an empty chunk rather than an error.
                if (!file->seek(offset)) return std::string();
                return file->read(length).toStdString();
            },
            fault);
        // The server cuts ranges itself; the faults that answer a Range
        // wrongly rewrite what the request asked for.
        if (fault.noLength) {
            // noLength sends the whole file without a length and ignores any range.
            ranges.clear();
            context.writer.provideUnsized(response, size, contentTypeOf(urlPath), std::move(reader),
                                          pacing);
            return;
        }
        if (fault.ignoreRange) ranges.clear();
        // rangeFromStart turns any requested range into the whole file from byte 0 while still
        // answering 206.
        if (fault.rangeFromStart && !ranges.empty()) {
            ranges = {{0, -1}};
            response.status = 206;
        }
        // announcedLength can declare a length other than the file's; reads are never cut past
        // size, so an announced length larger than the file gets empty chunks beyond the end.
        const std::int64_t announced = fault.announcedLength >= 0 ? fault.announcedLength : size;
        context.writer.provide(
            response, announced, contentTypeOf(urlPath),
            [reader = std::move(reader), size](std::int64_t offset, std::int64_t length) {
                return offset < size ? reader(offset, std::min(length, size - offset))
                                     : std::string();
            },
            pacing);
    });
}
