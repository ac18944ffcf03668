#pragma once
// Keeps the C heap from holding on to what the program has freed. A player
// stays open for days; its threads (track reads, downloads, checks) free
// memory in arenas the allocator keeps for reuse, and without upkeep the
// resident size only climbs. limitArenas() is called once at start-up,
// before other threads run; the upkeep object trims on a timer. Main thread;
// a trim walks the heap and takes a few milliseconds.

#include <QObject>
#include <QTimer>

#include <chrono>

class HeapUpkeep : public QObject {
public:
    explicit HeapUpkeep(std::chrono::milliseconds every, QObject* parent = nullptr);

    // Fewer arenas: memory one thread frees is not left where no other can reuse it.
    static void limitArenas();
    // Gives the freed pages back to the system; answers whether any were.
    static bool trimNow();

private:
    QTimer m_timer;
};
