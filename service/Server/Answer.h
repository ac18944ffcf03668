#pragma once
// Writing answers: the layered encodings the client reads (cipher under the
// session token, GB18030 + base64, JSON) with faults applied at a chosen
// layer, and paced, cut or stalled bodies.

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>

#include "Faults.h"

enum class AnswerCoding {
    Plain,             // the text as it stands
    Json,              // JSON text as it stands
    CipherUnderToken,  // JSON text enciphered under the query's session token, base64
    Gb18030Base64,     // JSON text converted to GB18030, base64
};

struct Answer {
    Answer() = default;
    Answer(int code, std::string type, std::string body, AnswerCoding layers = AnswerCoding::Plain,
           std::string sessionToken = {})
        : status(code),
          contentType(std::move(type)),
          text(std::move(body)),
          coding(layers),
          token(std::move(sessionToken)) {}

    int status = 200;
    std::string contentType = "text/plain; charset=utf-8";
    std::string text;
    AnswerCoding coding = AnswerCoding::Plain;
    std::string token;  // for CipherUnderToken
};

// The body bytes, broken at `malformed`'s layer when asked.
std::string encodeAnswer(const Answer& answer, MalformedLayer malformed);

// Reads `length` bytes at `offset` of a body.
using BodyReader = std::function<std::string(std::int64_t offset, std::int64_t length)>;

// `reader` with `fault`'s damage to the file's bytes (offsets are the file's):
// nothing from the cut-at byte on (the connection then ends), the bits of the
// corrupt span inverted, or random bytes in place of every byte.
BodyReader alteredBody(BodyReader reader, const Fault& fault);

struct Pacing {
    std::int64_t bytesPerSecond = 0;    // 0: as fast as possible
    std::int64_t dropAfterBytes = -1;   // cut the connection after this many bytes
    bool stall = false;                 // send nothing, keep the connection open
    std::int64_t stallAfterBytes = -1;  // stall once this many bytes are sent
};

class AnswerWriter {
public:
    explicit AnswerWriter(const std::atomic<bool>& stopping) : m_stopping(stopping) {}

    // Applies latency, status, malformation and pacing of `fault`.
    void send(httplib::Response& response, const Answer& answer, const Fault& fault) const;
    // A body of known size (ranges are cut by the server) with pacing.
    void provide(httplib::Response& response, std::int64_t size, const std::string& contentType,
                 BodyReader reader, const Pacing& pacing) const;
    // The same without a Content-Length: the body ends when the connection closes.
    void provideUnsized(httplib::Response& response, std::int64_t size,
                        const std::string& contentType, BodyReader reader,
                        const Pacing& pacing) const;
    void wait(int milliseconds) const;

private:
    // One body on its way: what has gone out, and since when.
    struct PacedBody {
        BodyReader reader;
        Pacing pacing;
        std::int64_t sent = 0;
        std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
    };
    // Sends the next piece of up to `wanted` bytes from `offset`; false ends the connection.
    bool sendNext(PacedBody& body, std::int64_t offset, std::int64_t wanted,
                  httplib::DataSink& sink) const;
    bool stalled(httplib::DataSink& sink) const;
    std::int64_t nextChunk(const Pacing& pacing, std::int64_t sent,
                           std::chrono::steady_clock::time_point started,
                           std::int64_t wanted) const;

    const std::atomic<bool>& m_stopping;
};
