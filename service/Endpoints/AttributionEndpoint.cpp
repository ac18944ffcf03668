// Install attribution: "regsvr.auth?" + length + "&" + base64 of the query
// scrambled with the attribution key; answers "ID=" + the installation's id.

#include "Core/Common/DolCode.h"
#include "Core/encoding_encrypt/base64/base64.h"
#include "Server/QueryText.h"
#include "Server/ServiceContext.h"

void addAttributionEndpoint(httplib::Server& server, ServiceContext& context) {
    server.Get("/regsvr.auth", [&context](const httplib::Request& request,
                                          httplib::Response& response) {
        const Fault fault = context.faultFor(request);
        const std::string query = QueryText::raw(request);
        const std::size_t ampersand = query.find('&');
        // The text before the first '&' must equal the decimal length of the base64 text after it,
        // e.g. 12 characters of base64 need the prefix 12.
        const std::string length = query.substr(0, ampersand);
        const std::string text =
            ampersand == std::string::npos ? std::string() : query.substr(ampersand + 1);
        auto bytes = vesk::base64Decode(text);
        // Undecodable, empty or wrongly sized payloads all get 400.
        if (!bytes || bytes->empty() || length != std::to_string(text.size())) {
            context.writer.send(response, Answer{400, "text/plain", "bad attribution query\n"},
                                fault);
            return;
        }
        // Unscrambles the decoded bytes in place before they are parsed as pairs.
        vesk::XorScramble(reinterpret_cast<unsigned char*>(bytes->data()), bytes->size(),
                          context.keys.attributionKey);
        const auto pairs = QueryText::pairs(QString::fromUtf8(*bytes));
        // One id per installation, known by its "hd" identifier.
        const auto installation = pairs.find(QStringLiteral("hd"));
        // Without hd, attributionId receives an empty QString.
        const QString id = context.accounts.attributionId(
            installation == pairs.end() ? QString() : installation->second);
        context.writer.send(response, Answer{200, "text/plain", "ID=" + id.toStdString()}, fault);
    });
}
