/*
 * Turns an Answer into body bytes and sends it through cpp-httplib with a request's faults
 * applied. encodeAnswer applies the coding layers and breaks the chosen one. alteredBody wraps a
 * reader so that file bytes are cut, inverted or randomised. AnswerWriter adds latency, injected
 * statuses and paced, dropped or stalled delivery. Paced bodies go out through content providers
 * that call sendNext once per piece, and each PacedBody keeps its byte count and start time across
 * those calls. Every wait loop polls the shared stopping flag, so shutdown ends delays, throttling
 * and stalls.
 */
#include "Answer.h"

#include <QRandomGenerator>

#include <algorithm>
#include <chrono>
#include <thread>

#include "Core/Common/DolCode.h"
#include "Core/encoding_encrypt/base64/base64.h"
#include "Strings/ConvertCharset.h"

namespace {

// Largest piece handed to the sink at once, before pacing shrinks it.
constexpr std::int64_t kChunkBytes = 16 * 1024;
constexpr auto kStallPoll = std::chrono::milliseconds(20);
constexpr auto kLongestStall = std::chrono::seconds(30);

// Reserves twice the UTF-8 size plus slack. ConvertCharset sets `length` to the bytes written, and
// the string is cut to that.
std::string toGb18030(const std::string& utf8) {
    std::string out(utf8.size() * 2 + 8, '\0');
    std::size_t length = out.size();
    if (utf8.empty()) return {};
    vesk::ConvertCharset("GB18030", "UTF-8", out.data(), &length, utf8.data(), long(utf8.size()));
    out.resize(length);
    return out;
}

std::string enciphered(const std::string& token, const std::string& text) {
    std::string cipher;
    vesk::DolEncrypt(cipher, token, text);
    return cipher;
}

}  // namespace

std::string encodeAnswer(const Answer& answer, MalformedLayer malformed) {
    std::string text = answer.text;
    // The JSON layer is broken before any coding, so under CipherUnderToken or Gb18030Base64 the
    // outer layers stay valid and only the decoded text fails. A 10-byte text becomes its first 5
    // bytes plus "<<not json".
    if (malformed == MalformedLayer::Json) text = text.substr(0, text.size() / 2) + "<<not json";
    switch (answer.coding) {
        case AnswerCoding::Plain:
        case AnswerCoding::Json:
            // Base64 and Cipher faults leave these codings unchanged.
            return text;
        case AnswerCoding::CipherUnderToken:
            if (malformed == MalformedLayer::Base64) return "%%not-base64%%";
            // Twelve bytes that decipher to nothing readable.
            if (malformed == MalformedLayer::Cipher)
                return vesk::base64Encode("\x93\xfe\x01\xa7\x55\x10\xc4\x8e\xee\x02\x7b\x39");
            return enciphered(answer.token, text);
        case AnswerCoding::Gb18030Base64:
            if (malformed == MalformedLayer::Base64) return "%%not-base64%%";
            // The charset layer takes the place of a cipher here: bytes that are not GB18030.
            if (malformed == MalformedLayer::Cipher)
                return vesk::base64Encode("\xff\xff\xff\xff\xff\xff");
            return vesk::base64Encode(toGb18030(text));
    }
    return text;
}

BodyReader alteredBody(BodyReader reader, const Fault& fault) {
    // With no body fault, the reader is returned as it is.
    if (fault.cutAtByte < 0 && fault.corruptFrom < 0 && !fault.randomBody) return reader;
    return [reader = std::move(reader), fault](std::int64_t offset, std::int64_t length) {
        // Nothing at or past cutAtByte is read. With cut-at 100, a 16-byte read at offset 96
        // returns 4 bytes, and the next read at 100 returns nothing.
        if (fault.cutAtByte >= 0) length = std::min<std::int64_t>(length, fault.cutAtByte - offset);
        if (length <= 0) return std::string();  // an empty read ends the connection
        std::string bytes = reader(offset, length);
        const std::int64_t end = offset + std::int64_t(bytes.size());
        // Random bytes win: a corrupt span is ignored when randomBody is set.
        if (fault.randomBody) {
            for (char& byte : bytes) byte = char(QRandomGenerator::global()->bounded(256));
        } else if (fault.corruptFrom >= 0) {
            // Only the overlap of this read with the span is inverted. For span 10+4 and an 8-byte
            // read at offset 8, file bytes 10..13 (piece indexes 2..5) are flipped.
            const std::int64_t first = std::max<std::int64_t>(offset, fault.corruptFrom);
            const std::int64_t last =
                std::min<std::int64_t>(end, fault.corruptFrom + fault.corruptLength);
            for (std::int64_t at = first; at < last; ++at)
                bytes[std::size_t(at - offset)] = char(~bytes[std::size_t(at - offset)]);
        }
        return bytes;
    };
}

void AnswerWriter::wait(int milliseconds) const {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    // Sleeps in 5 ms steps so a stop cuts the delay short.
    while (!m_stopping && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

void AnswerWriter::send(httplib::Response& response, const Answer& answer,
                        const Fault& fault) const {
    if (fault.latencyMs > 0) wait(fault.latencyMs);
    // An injected status replaces the answer entirely: the body becomes a short plain-text note,
    // and no coding or pacing applies.
    if (fault.status != 0) {
        response.status = fault.status;
        response.set_content("injected status " + std::to_string(fault.status) + "\n",
                             "text/plain");
        return;
    }
    response.status = answer.status;
    const std::string body = encodeAnswer(answer, fault.malformed);
    const Pacing pacing{fault.throttleBytesPerSecond, fault.dropAfterBytes, fault.stall,
                        fault.stallAfterBytes};
    // With no pacing fault, the whole encoded body is set at once with its length.
    if (pacing.bytesPerSecond == 0 && pacing.dropAfterBytes < 0 && !pacing.stall &&
        pacing.stallAfterBytes < 0) {
        response.set_content(body, answer.contentType.c_str());
        return;
    }
    provide(
        response, std::int64_t(body.size()), answer.contentType,
        [body](std::int64_t offset, std::int64_t length) {
            return body.substr(std::size_t(offset), std::size_t(length));
        },
        pacing);
}

bool AnswerWriter::stalled(httplib::DataSink& sink) const {
    // A closed peer can still look writable, so a stall also ends by itself.
    const auto until = std::chrono::steady_clock::now() + kLongestStall;
    // Holds the connection for up to kLongestStall, checking every 20 ms, until the peer stops
    // being writable or the writer stops. The false result then ends the connection.
    while (!m_stopping && sink.is_writable() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(kStallPoll);
    return false;
}

std::int64_t AnswerWriter::nextChunk(const Pacing& pacing, std::int64_t sent,
                                     std::chrono::steady_clock::time_point started,
                                     std::int64_t wanted) const {
    std::int64_t chunk = std::min(wanted, kChunkBytes);
    // Capping at the bytes left before a drop or stall threshold makes `sent` land exactly on it,
    // so sendNext's equality checks fire.
    if (pacing.dropAfterBytes >= 0) chunk = std::min(chunk, pacing.dropAfterBytes - sent);
    if (pacing.stallAfterBytes >= 0) chunk = std::min(chunk, pacing.stallAfterBytes - sent);
    if (pacing.bytesPerSecond > 0) {
        // Waits until `sent` bytes are due at the set rate, then caps the piece at a twentieth of
        // a second's worth, at least 1 byte. At 1000 B/s with 500 sent, it waits until 0.5 s after
        // the start and sends at most 50 bytes.
        const auto due =
            started + std::chrono::microseconds(sent * 1000000 / pacing.bytesPerSecond);
        while (!m_stopping && std::chrono::steady_clock::now() < due)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        chunk = std::min(chunk, std::max<std::int64_t>(1, pacing.bytesPerSecond / 20));
    }
    return chunk;
}

void AnswerWriter::provide(httplib::Response& response, std::int64_t size,
                           const std::string& contentType, BodyReader reader,
                           const Pacing& pacing) const {
    response.set_content_provider(
        std::size_t(size), contentType,
        [this, body = PacedBody{std::move(reader), pacing}](std::size_t offset, std::size_t length,
                                                            httplib::DataSink& sink) mutable {
            return sendNext(body, std::int64_t(offset), std::int64_t(length), sink);
        });
}

void AnswerWriter::provideUnsized(httplib::Response& response, std::int64_t size,
                                  const std::string& contentType, BodyReader reader,
                                  const Pacing& pacing) const {
    response.set_chunked_content_provider(
        contentType, [this, size, body = PacedBody{std::move(reader), pacing}](
                         std::size_t offset, httplib::DataSink& sink) mutable {
            // While stalled or sitting on a threshold, sendNext is called even past the end, so
            // the stall or drop happens instead of a clean finish. Otherwise reaching `size` ends
            // the chunked body with done().
            const bool held = body.pacing.stall || body.sent == body.pacing.stallAfterBytes ||
                              body.sent == body.pacing.dropAfterBytes;
            if (held || std::int64_t(offset) < size)
                return sendNext(body, std::int64_t(offset), size - std::int64_t(offset), sink);
            sink.done();
            return true;
        });
}

bool AnswerWriter::sendNext(PacedBody& body, std::int64_t offset, std::int64_t wanted,
                            httplib::DataSink& sink) const {
    const Pacing& pacing = body.pacing;
    // Stall and drop are checked before reading, so a threshold of 0 acts before the first byte.
    if (pacing.stall || body.sent == pacing.stallAfterBytes) return stalled(sink);
    if (body.sent == pacing.dropAfterBytes) return false;  // cut the connection here
    const std::int64_t chunk = nextChunk(pacing, body.sent, body.started, wanted);
    if (m_stopping || chunk <= 0) return false;
    const std::string bytes = body.reader(offset, chunk);
    // An empty read, as at a cut-at byte, or a failed write ends the connection. `sent` counts
    // only bytes actually written.
    if (bytes.empty() || !sink.write(bytes.data(), bytes.size())) return false;
    body.sent += std::int64_t(bytes.size());
    return true;
}
