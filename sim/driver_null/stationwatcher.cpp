/*
 * Polls the station simulator on one thread and passes the firmware versions that it reports to
 * the stations of the same name. A lost link or a missing answer costs a round, not the thread.
 */
#include "driver_null/stationwatcher.h"

#include "basestations/protocol/stationprotocol.h"

#include "os/thread.h"
#include "vrcore/json.h"

#include <json/value.h>

#include <chrono>
#include <optional>

namespace {

using namespace std::chrono_literals;

// The pause between rounds, on top of the time that connecting and asking take.
constexpr auto k_watchInterval = 500ms;
constexpr auto k_answerTimeout = 2s;
constexpr auto k_connectTimeout = 100ms;

} // namespace

CStationWatcher::CStationWatcher(std::vector<CSimulatedBaseStation*> stations)
    : m_stations(std::move(stations)), m_thread([this](std::stop_token stop) { Watch(stop); }) {}

void CStationWatcher::Watch(std::stop_token stop) {
    os::SetThreadName(os::GetCurrentThreadId(), "NullStations");
    std::optional<basestations::CStationLink> link;
    Json::Value request;
    request["op"] = "observe";
    while (!stop.stop_requested()) {
        // A simulator that was restarted, or is not up yet, is reached again on the next round.
        if (link && link->IsClosed())
            link.reset();
        if (!link)
            link = basestations::CStationLink::Connect(k_connectTimeout);
        const std::optional<Json::Value> answer =
            link ? link->Request(request, k_answerTimeout) : std::nullopt;
        // No answer in time drops the link, so the next round connects afresh.
        if (link && !answer)
            link.reset();
        if (answer && JsonGetString(*answer, "status") == basestations::k_pchStatusOk) {
            for (const Json::Value& seen : JsonGetArray(*answer, "stations")) {
                const std::string sName = JsonGetString(seen, "name");
                // Names that match no station are ignored.
                for (CSimulatedBaseStation* pStation : m_stations)
                    if (pStation->GetName() == sName)
                        pStation->ObserveFirmware(JsonGetUint64(seen, "firmware_version"));
            }
        }
        std::unique_lock lock(m_mutex);
        // The predicate is never true, so this is a pause that a stop request cuts short.
        m_wake.wait_for(lock, stop, k_watchInterval, [] { return false; });
    }
}
