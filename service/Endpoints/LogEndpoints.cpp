// The log collector: "music.yl?iscompress=" takes POSTed envelopes (and the
// log buffer's upload); kind 116 arrives as a plain GET.

#include "Server/ServiceContext.h"

void addLogEndpoints(httplib::Server& server, ServiceContext& context) {
    server.Post("/music.yl", [&context](const httplib::Request& request,
                                        httplib::Response& response) {
        const Fault fault = context.faultFor(request);
        const bool stored = context.logs.collect(request.body);
        context.writer.send(
            response, Answer{stored ? 200 : 400, "text/plain", stored ? "ok\n" : "bad log body\n"},
            fault);
    });
    server.Get("/music.yl", [&context](const httplib::Request& request,
                                       httplib::Response& response) {
        context.writer.send(response, Answer{200, "text/plain", "ok\n"}, context.faultFor(request));
    });
}
