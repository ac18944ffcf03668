// Start-up configuration: "mobi.s?f=ruvo&q=" + the query enciphered with the
// configuration key; the answer is base64 of GB18030 JSON in single quotes.

#include "Core/Common/DolCode.h"
#include "Server/QueryText.h"
#include "Server/ServiceContext.h"

void addConfigEndpoint(httplib::Server& server, ServiceContext& context) {
    server.Get("/mobi.s", [&context](const httplib::Request& request, httplib::Response& response) {
        const Fault fault = context.faultFor(request);
        const std::string cipher = QueryText::rawValue(QueryText::raw(request), "q").value_or("");
        std::string plain;
        vesk::DolDecrypt(plain, context.keys.configKey, cipher);
        auto pairs = QueryText::pairs(QString::fromStdString(plain));
        const auto type = pairs.find(QStringLiteral("type"));
        // Only type=getconfig is answered; anything else gets 400.
        if (type == pairs.end() || type->second != u"getconfig") {
            context.writer.send(response,
                                Answer{400, "text/plain", "unknown configuration query\n"}, fault);
            return;
        }
        Answer answer;
        answer.coding = AnswerCoding::Gb18030Base64;
        // The appstore entry is left out entirely when omitAppstore is set; otherwise
        // appStoreReview is written as 1 or 0. Both flags are set through /__control/config.
        const std::string appstore =
            context.omitAppstore ? ""
                                 : "'appstore':{'appStoreReview':" +
                                       std::string(context.appStoreReview ? "1" : "0") + "},";
        answer.text = "{" + appstore + "'notice':'欢迎使用 vesk 高解析音乐','version':'" +
                      pairs[QStringLiteral("prod")].toStdString() + "'}";
        context.writer.send(response, answer, fault);
    });
}
