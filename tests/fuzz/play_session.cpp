// The crash-safe play session file: whatever it holds is refused with a reason
// or read as a session that writes back to itself.

#include "FuzzSupport.h"
#include "Playback/PlaySessionFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    QString problem;
    const auto session = PlaySession::fromJson(inputBytes(data, size), &problem);
    if (!session) {
        FUZZ_CHECK(!problem.isEmpty());
        return 0;
    }
    QString again;
    const auto reread = PlaySession::fromJson(session->toJson(), &again);
    FUZZ_CHECK(reread.has_value());
    FUZZ_CHECK(reread->queueText == session->queueText);
    FUZZ_CHECK(reread->trackIndex == session->trackIndex && reread->musicId == session->musicId);
    FUZZ_CHECK(reread->positionMs == session->positionMs && reread->playMode == session->playMode);
    FUZZ_CHECK(reread->volume == session->volume);
    return 0;
}
