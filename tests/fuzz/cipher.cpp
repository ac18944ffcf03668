// The base64 codecs and the request cipher over any text: nothing overruns its
// buffer, and whatever decodes encodes back to what was decoded.

#include <string>
#include <vector>

#include "Core/Common/DolCode.h"
#include "Core/DataBase/Tool/Syncbase64.h"
#include "Core/encoding_encrypt/base64/base64.h"
#include "FuzzSupport.h"
#include "Strings/Code.h"

namespace {

const std::string kKey = "Fz8bYt3q";

void checkBase64(std::string_view text) {
    // Whole strings: every byte string survives a round trip; a decoded text encodes back
    // to a text that decodes to the same bytes.
    const std::string encoded = vesk::base64Encode(text);
    FUZZ_CHECK(vesk::base64Decode(encoded) == std::string(text));
    if (const auto decoded = vesk::base64Decode(text))
        FUZZ_CHECK(vesk::base64Decode(vesk::base64Encode(*decoded)) == *decoded);

    // Caller-owned buffers of exactly the announced size.
    const int length = int(text.size());
    std::vector<unsigned char> out(std::size_t(std::max(vesk::base64_decode_length(length), 0)));
    const int written = vesk::base64_decode_ex(text.data(), length, out.data(), int(out.size()));
    FUZZ_CHECK(written >= 0 && std::size_t(written) <= out.size());
    std::vector<unsigned char> syncOut(
        std::size_t(std::max(vesk::sync_base64_decode_length(length), 0)));
    const int syncWritten =
        vesk::sync_base64_decode_ex(text.data(), length, syncOut.data(), int(syncOut.size()));
    FUZZ_CHECK(syncWritten >= 0 && std::size_t(syncWritten) <= syncOut.size());
    std::vector<char> back(std::size_t(vesk::sync_base64_encode_length(length)));
    vesk::sync_base64_encode(reinterpret_cast<const unsigned char*>(text.data()), length,
                             back.data(), int(back.size()));
}

void checkCipher(std::string_view text) {
    std::string plain;
    vesk::DolDecrypt(plain, kKey, text);
    // What is enciphered deciphers to itself, up to its first zero byte.
    std::string cipher;
    FUZZ_CHECK(vesk::DolEncrypt(cipher, kKey, text) >= 0);
    std::string again;
    vesk::DolDecrypt(again, kKey, cipher);
    FUZZ_CHECK(again == text.substr(0, text.find('\0')));
    const QString qtext = QString::fromUtf8(text.data(), qsizetype(text.size()));
    Code::stringDecrypt(qtext, QString::fromStdString(kKey));
}

void checkByteHelpers(std::string_view text) {
    std::string bytes(text);
    if (!bytes.empty()) {
        vesk::XorScramble(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), kKey);
        vesk::XorScramble(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), kKey);
        FUZZ_CHECK(bytes == text);
    }
    vesk::HashString(std::string(text).c_str());
    // A capacity that cuts the output short must still stay inside it.
    std::vector<char> out(text.size() % 40 + 1);
    vesk::URLEncode(text.data(), int(text.size()), out.data(), int(out.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    checkBase64(text);
    checkCipher(text);
    checkByteHelpers(text);
    return 0;
}
