#pragma once
// Bytes of one media, read forward from a chosen offset. Reads may block
// while the bytes are still on their way; an interrupted read returns
// kInterrupted and may simply be tried again.

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class WakeSignal;

class ByteSource {
public:
    static constexpr std::int64_t kFailed = -1;
    static constexpr std::int64_t kInterrupted = -2;

    virtual ~ByteSource() = default;
    // Starts reading at `offset`: 0 when ready, kFailed (see error()) or kInterrupted.
    virtual std::int64_t openAt(std::int64_t offset) = 0;
    // Up to `capacity` bytes into `into`: their count, 0 at the end, kFailed or kInterrupted.
    virtual std::int64_t read(std::uint8_t* into, std::int64_t capacity) = 0;
    virtual std::int64_t size() const = 0;  // of the whole media; -1 when unknown
    virtual QString error() const = 0;
};

// Makes the source of a media at `address` for a session; every wait of the
// source must end when `wake` is signalled. Called on the session's thread.
using ByteSourceFactory =
    std::function<std::unique_ptr<ByteSource>(const QString& address, WakeSignal& wake)>;
