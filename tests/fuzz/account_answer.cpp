// The account answers (enciphered JSON, single quotes allowed) and the
// outside-account page's sign-in message.

#include <QJsonDocument>

#include "Account/AccountAnswer.h"
#include "Core/Common/DolCode.h"
#include "FuzzSupport.h"

namespace {

const std::string kToken = "Tk4r9Qz1";

// The answer the input is, read the way the client reads a deciphered one.
std::optional<QJsonObject> readPlain(QByteArray json, bool singleQuotes) {
    if (singleQuotes) json.replace('\'', '"');
    const QJsonDocument document = QJsonDocument::fromJson(json);
    if (!document.isObject()) return std::nullopt;
    return document.object();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray body = inputBytes(data, size);
    for (const bool singleQuotes : {false, true}) {
        // As it arrives: cipher text, or anything else.
        if (const auto object = decipherAccountAnswer(body, kToken, singleQuotes))
            for (const QString& key : object->keys()) memberText(*object, key);
        // The input as plain JSON, enciphered the way the service does it.
        const QByteArray plain =
            body.left(body.indexOf('\0') < 0 ? body.size() : body.indexOf('\0'));
        std::string cipher;
        if (plain.isEmpty() || vesk::DolEncrypt(cipher, kToken, plain.toStdString()) < 0) continue;
        const auto deciphered =
            decipherAccountAnswer(QByteArray::fromStdString(cipher), kToken, singleQuotes);
        FUZZ_CHECK(deciphered == readPlain(plain, singleQuotes));
        if (deciphered)
            for (const QString& key : deciphered->keys()) memberText(*deciphered, key);
    }
    const QString message = inputText(data, size);
    if (const auto fields = loginResultFields(message)) {
        // Pairs are split at "&" and keys end at their first "=".
        for (auto field = fields->cbegin(); field != fields->cend(); ++field) {
            FUZZ_CHECK(!field.key().contains(u'&') && !field.key().contains(u'='));
            FUZZ_CHECK(!field.value().contains(u'&'));
        }
    }
    return 0;
}
