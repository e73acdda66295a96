#pragma once

#include "driver_null/simulatedbasestation.h"

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

/// What the tracking system sees of the room's stations: the firmware that each one runs now,
/// which its light carries, so that a station that flashed new firmware reports it. The station
/// simulator plays the room; without one the stations keep the versions of the room's description.
/// Asks twice a second on a thread of its own.
class CStationWatcher {
public:
    /// The stations outlive the watcher.
    explicit CStationWatcher(std::vector<CSimulatedBaseStation*> stations);

private:
    void Watch(std::stop_token stop);

    std::vector<CSimulatedBaseStation*> m_stations;
    std::mutex m_mutex;
    std::condition_variable_any m_wake;
    std::jthread m_thread; ///< Last: it stops before what it uses goes.
};
