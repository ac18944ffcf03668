// The service's plain answers: the start-up configuration (base64 of GB18030
// JSON written with single quotes), the download address (JSON) and the
// character-set conversion under them.

#include <QJsonDocument>
#include <QJsonObject>

#include <vector>

#include "Account/RealMusicPath.h"
#include "Account/StartupConfiguration.h"
#include "Core/encoding_encrypt/base64/base64.h"
#include "FuzzSupport.h"
#include "Strings/ConvertCharset.h"

namespace {

// The input as the service would send it: GB18030, then base64.
QByteArray asConfigurationAnswer(const std::uint8_t* data, std::size_t size) {
    std::vector<char> gb18030(size * 4 + 16, '\0');
    std::size_t length = gb18030.size() - 1;
    if (vesk::ConvertCharset("GB18030", "UTF-8", gb18030.data(), &length,
                             reinterpret_cast<const char*>(data), long(size)) != 0)
        return {};
    FUZZ_CHECK(length < gb18030.size());
    return QByteArray::fromStdString(vesk::base64Encode(std::string_view(gb18030.data(), length)));
}

void checkConversion(const std::uint8_t* data, std::size_t size) {
    // Output buffers that are too small, and the first byte picking how small.
    const std::size_t capacity = size == 0 ? 1 : data[0] % 64 + 1;
    std::vector<char> out(capacity + 1, '\x7f');
    std::size_t length = capacity;
    vesk::ConvertCharset("UTF-8", "GB18030", out.data(), &length,
                         reinterpret_cast<const char*>(data), long(size));
    FUZZ_CHECK(length <= capacity);
    FUZZ_CHECK(out[capacity] == '\x7f');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray body = inputBytes(data, size);
    StartupConfiguration::readAnswer(body);
    if (const QByteArray answer = asConfigurationAnswer(data, size); !answer.isEmpty())
        StartupConfiguration::readAnswer(answer);
    if (const auto address = downloadAddressIn(body)) {
        const QJsonObject object = QJsonDocument::fromJson(body).object();
        FUZZ_CHECK(address->url == object.value("URL").toString());
        FUZZ_CHECK(address->sizeBytes == object.value("size").toInteger(0));
    }
    checkConversion(data, size);
    return 0;
}
