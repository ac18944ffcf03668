/*
 * Caps the number of glibc malloc arenas and gives freed heap back to the system, either on
 * request or at each timer interval.
 */
#include "HeapUpkeep.h"

#include <malloc.h>

namespace {

constexpr int kArenas = 2;

}  // namespace

HeapUpkeep::HeapUpkeep(std::chrono::milliseconds every, QObject* parent) : QObject(parent) {
    connect(&m_timer, &QTimer::timeout, this, [] { trimNow(); });
    m_timer.start(every);
}

void HeapUpkeep::limitArenas() {
    mallopt(M_ARENA_MAX, kArenas);
}

bool HeapUpkeep::trimNow() {
    // malloc_trim returns 1 only when it released memory.
    return malloc_trim(0) == 1;
}
