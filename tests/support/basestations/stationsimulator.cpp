/*
 * Runs simulated base stations in a child process and talks to them over the station link. The
 * constructor writes the room's description first and then starts the program, which gets the
 * configuration and state folders as arguments. Requests are JSON objects told apart by their "op"
 * member, and each goes over a connection of its own. Setup failures throw, whereas a request
 * without an answer yields an empty result.
 */
#include "support/basestations/stationsimulator.h"

#include "basestations/protocol/stationprotocol.h"
#include "support/privatefolders.h"
#include "vrcore/json.h"
#include "vrcore/paths.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>

namespace support {

void WriteStationConfiguration(const std::string& sFolder,
                               const std::vector<basestations::StationConfiguration_t>& stations) {
    Json::Value root;
    // Assigning an empty array first makes a room without stations an empty list in the file, not
    // a null.
    Json::Value& list = root["stations"] = Json::arrayValue;
    for (const auto& station : stations) {
        Json::Value value;
        value["name"] = station.sName;
        value["address"] = station.sAddress;
        value["generation"] = station.nGeneration;
        // Room for "0x", sixteen hexadecimal digits and the terminator, 19 characters in all. The
        // id 0x900000F becomes the text "0x900000F".
        char achId[24];
        std::snprintf(achId, sizeof(achId), "0x%llX",
                      static_cast<unsigned long long>(station.ulHardwareId));
        value["hardware_id"] = achId;
        value["position"] = FloatsToJson(station.position);
        value["channel"] = station.nChannel;
        value["rssi"] = station.nRssi;
        value["firmware_version"] = Json::UInt64(station.ulFirmwareVersion);
        value["radio_version"] = Json::UInt64(station.ulRadioVersion);
        list.append(value);
    }
    if (!Json_WriteFile(JoinPath(sFolder, basestations::k_pchConfigurationFileName), root))
        throw std::runtime_error("cannot write the station configuration in " + sFolder);
}

// The watched station comes first. The copies, such as FSX-00000001 at C0FFEE000101, differ only
// in name and address; they share its hardware id, channel and signal strength.
std::vector<basestations::StationConfiguration_t>
MakeRoomAround(const basestations::StationConfiguration_t& watched) {
    std::vector<basestations::StationConfiguration_t> room{watched};
    for (const char* pchSuffix : {"1", "2", "3"}) {
        basestations::StationConfiguration_t station = watched;
        station.sName = std::string("FSX-0000000") + pchSuffix;
        station.sAddress = std::string("C0FFEE00010") + pchSuffix;
        room.push_back(station);
    }
    return room;
}

CStationSimulator::CStationSimulator(
    const std::vector<basestations::StationConfiguration_t>& stations,
    std::string sConfigurationFolder, std::string sStateFolder)
    : m_sConfigurationFolder(std::move(sConfigurationFolder)),
      m_sStateFolder(std::move(sStateFolder)) {
    // Uses the member, as the parameter of the same meaning has been moved from by now.
    WriteStationConfiguration(m_sConfigurationFolder, stations);
    Start();
}

void CStationSimulator::Start() {
    m_process.emplace(
        StartProgram({BuildPath("testbin/basestations"), m_sConfigurationFolder, m_sStateFolder}));
    // Each try gets 100 ms and drops its link at once; only the fact that the program listens
    // matters.
    if (!WaitFor([&] { return basestations::CStationLink::Connect(100ms).has_value(); }))
        throw std::runtime_error("the station simulator does not listen");
}

void CStationSimulator::Restart() {
    m_process->Signal(os::ESignal::Terminate);
    // The old process must be gone before the new one starts, or the probe in Start could reach
    // the old one. The configuration file is not written again.
    m_process->Wait();
    m_process.reset();
    Start();
}

std::optional<Json::Value> CStationSimulator::Control(const Json::Value& request) {
    // The patience applies to connecting and to the request separately, so a call can take up to
    // twice that long.
    auto link = basestations::CStationLink::Connect(k_patience);
    if (!link)
        return std::nullopt;
    return link->Request(request, k_patience);
}

void CStationSimulator::SetFaults(const Json::Value& faults) {
    Json::Value request = faults;
    // Set on a copy, and after the faults, so an "op" among them is overwritten. Only the arrival
    // of an answer is asserted, not its status.
    request["op"] = "set_faults";
    ASSERT_TRUE(Control(request).has_value());
}

bool CStationSimulator::AttachBootloaderDrive(const std::string& sName, const std::string& sLabel) {
    Json::Value request;
    request["op"] = "attach_drive";
    request["name"] = sName;
    request["label"] = sLabel;
    const auto answer = Control(request);
    // No answer at all gives false too, just like a refusal.
    return answer && JsonGetString(*answer, "status") == basestations::k_pchStatusOk;
}

Json::Value CStationSimulator::GetStation(const std::string& sName) {
    Json::Value request;
    request["op"] = "get_state";
    const auto answer = Control(request);
    if (answer)
        for (const Json::Value& station : JsonGetArray(*answer, "stations"))
            if (JsonGetString(station, "name") == sName)
                return station;
    // Null stands both for an unknown name and for a simulator that did not answer.
    return Json::nullValue;
}

} // namespace support
