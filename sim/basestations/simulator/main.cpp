// basestations CONFIGURATION_FOLDER STATE_FOLDER: the base stations of a simulated room, as a
// radio hears them. It answers the radio stand-in on the socket "basestations" of the run folder
// and keeps what changes (power state, channel, firmware, update mode, a transfer's bytes) in
// "stations.json" of the state folder, so that it survives the simulator and the radio both.
// The room starts as CONFIGURATION_FOLDER/basestations.json describes it. "set_faults" makes it
// hang, refuse connections, drop or hold a firmware transfer after some bytes or lock out
// pairing. A second-generation station in its update mode answers from its bootloader
// (dfubootloader.h); a first-generation one takes updates by radio ("fota") and, held in its USB
// bootloader ("attach_drive"), shows as a drive (dfudrive.h). The tracking driver asks what it
// sees of the stations ("observe"): each one's firmware as it runs it now, which its light carries.
// SIGTERM or SIGINT ends it.

#include "dfubootloader.h"
#include "dfudrive.h"

#include "basestations/protocol/stationprotocol.h"
#include "basestations/simulator/attributes/stationgatt.h"
#include "basestations/stationconfiguration.h"

#include "os/clock.h"
#include "vrcore/files.h"
#include "vrcore/json.h"
#include "vrcore/paths.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <strings.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace basestations;
using namespace std::chrono_literals;

// Set by the signal handler and read by every connection's thread: lock-free, so safe in both.
std::atomic<bool> g_bQuit = false;
static_assert(std::atomic<bool>::is_always_lock_free);

/// A scan listens this long at most per request, so that a closed radio is noticed.
constexpr int k_nLongestScanWindowMs = 1000;
constexpr auto k_answerTimeout = 5s;

struct Station_t {
    StationConfiguration_t configuration;
    int32_t nNonce = 0;
    int32_t nPowerState = 1;
    int32_t nChannel = 1;
    uint64_t ulFirmwareVersion = 0;
    uint64_t ulRadioVersion = 0;
    int32_t nIdentifyCount = 0;
    bool bUpdateMode = false;
    uint32_t unUpdateVersion = 0;
    uint32_t unUpdateSize = 0;
    uint32_t unUpdateCrc = 0;
    /// The image bytes received so far live in "<name>.image" of the state folder.
    uint32_t unReceivedBytes = 0;
    /// How often a scan heard it, which picks its fading.
    uint32_t unSightings = 0;
    /// Every request to begin or go on with an update, oldest first: the address, nonce and
    /// restart that it named, and the status and offset of the answer. Over the update service
    /// of its bootloader, each transfer's address and the offset where its image went on.
    Json::Value updateBegins = Json::arrayValue;
    /// Its attributes, bound to the fields above.
    std::unique_ptr<CStationGatt> pGatt;

    std::string CurrentAddress() const {
        return bUpdateMode ? GetUpdateModeAddress(configuration.sAddress) : configuration.sAddress;
    }
    std::string AdvertisedName() const {
        if (configuration.nGeneration == 1)
            return std::string(k_pchFirstGenerationPrefix) + " " + configuration.sName.substr(6);
        return bUpdateMode ? k_pchUpdateModeName : configuration.sName;
    }
};

struct Faults_t {
    bool bHang = false;
    bool bRefuse = false;
    bool bPairingLockout = false;
    /// A connection finds the stations' services only when the radio explored them.
    bool bUnexploredServices = false;
    /// dBm added in turn to the successive sightings of each station; none: a steady signal.
    std::vector<int32_t> rssiFading;
    /// 0: none. The connection closes, unanswered, once a transfer holds this many bytes.
    uint32_t unDropTransferAfter = 0;
    /// 0: none. Once a transfer holds this many bytes, its next piece (in the bootloader, its
    /// next attribute request) is answered only when the fault is lifted, and never when the
    /// radio goes away first: a station busy mid-transfer.
    uint32_t unHoldTransferAfter = 0;
    std::vector<std::string> missingRadios;
};

class CRoom {
public:
    CRoom(const std::vector<StationConfiguration_t>& configuration, std::string sStateFolder)
        : m_sStateFolder(std::move(sStateFolder)), m_bootloader(m_sStateFolder),
          m_drives(m_sStateFolder) {
        // The attributes hold references into the stations, which therefore never move.
        m_stations.reserve(configuration.size());
        for (const auto& station : configuration) {
            Station_t& state = m_stations.emplace_back();
            state.configuration = station;
            state.nNonce = GetStationNonce(station);
            state.nChannel = station.nChannel;
            state.ulFirmwareVersion = station.ulFirmwareVersion;
            state.ulRadioVersion = station.ulRadioVersion;
            state.pGatt = std::make_unique<CStationGatt>(
                StationState_t{state.configuration, state.nPowerState, state.nChannel,
                               state.nIdentifyCount, state.ulFirmwareVersion});
            if (station.nGeneration == 2)
                AddButtonlessEntry(state.pGatt->Database(), state.bUpdateMode);
        }
        Load();
    }

    /// Nothing for a request that ends the connection unanswered.
    std::optional<Json::Value> Handle(const Json::Value& request,
                                      const std::function<bool()>& peerClosed) {
        const std::string sOperation = JsonGetString(request, "op");
        // The test's own requests and the tracking driver's are no radio traffic: they never
        // hang.
        if (sOperation == "get_state" || sOperation == "set_faults" || sOperation == "observe") {
            std::lock_guard lock(m_mutex);
            if (sOperation == "observe")
                return Observe();
            return sOperation == "get_state" ? State() : SetFaults(request);
        }
        if (sOperation == "attach_drive")
            return AttachDrive(request);
        WaitWhileHung(peerClosed);
        // A held transfer holds the attribute requests of a station in its bootloader too.
        if ((sOperation == "dfu_data" || sOperation == "gatt") &&
            !WaitWhileTransferHeld(JsonGetString(request, "address"), peerClosed))
            return std::nullopt;
        std::lock_guard lock(m_mutex);
        if (sOperation == "hello")
            return Hello(request);
        if (sOperation == "scan")
            return Scan(request);
        if (sOperation == "fota")
            return FirstGenerationUpdate(request);
        Station_t* pStation = FindByAddress(JsonGetString(request, "address"));
        if (!pStation)
            return Answer(k_pchStatusNoDevice);
        if (m_faults.bRefuse)
            return Answer(k_pchStatusRefused);
        if (sOperation == "read")
            return Read(*pStation, request);
        if (sOperation == "write")
            return Write(*pStation, request);
        if (sOperation == "gatt") {
            DfuOutcome_t outcome = m_bootloader.Handle(
                {pStation->configuration, pStation->bUpdateMode, pStation->ulFirmwareVersion},
                request);
            if (outcome.bDropLink || JsonGetString(request, "command") != "WRITE_WO_RESP")
                Save();
            if (outcome.bDropLink)
                return std::nullopt;
            if (outcome.unGoesOnAt)
                RecordBootloaderTransfer(*pStation, request, *outcome.unGoesOnAt);
            // The bootloader answers in the update mode; the station's own database otherwise.
            return outcome.bHandled ? outcome.answer : Gatt(*pStation, request);
        }
        if (sOperation == "dfu_begin")
            return UpdateBegin(*pStation, request);
        if (sOperation == "dfu_data")
            return UpdateData(*pStation, request);
        if (sOperation == "dfu_end")
            return UpdateEnd(*pStation);
        return Answer(k_pchStatusInvalid);
    }

private:
    static Json::Value Answer(const char* pchStatus) {
        Json::Value answer;
        answer["status"] = pchStatus;
        return answer;
    }

    void WaitWhileHung(const std::function<bool()>& peerClosed) {
        std::unique_lock lock(m_mutex);
        while (m_faults.bHang && !peerClosed() && !g_bQuit)
            m_faultsChanged.wait_for(lock, 20ms);
    }

    /// False when the radio went away while its transfer was held.
    bool WaitWhileTransferHeld(const std::string& sAddress,
                               const std::function<bool()>& peerClosed) {
        std::unique_lock lock(m_mutex);
        const auto isHeld = [&] {
            const Station_t* pStation = FindByAddress(sAddress);
            return m_faults.unHoldTransferAfter && pStation &&
                   HeldImageBytes(*pStation) >= m_faults.unHoldTransferAfter;
        };
        while (isHeld() && !peerClosed() && !g_bQuit)
            m_faultsChanged.wait_for(lock, 20ms);
        return !peerClosed();
    }

    /// The bytes of a new image that the station holds, by whichever protocol they came.
    uint32_t HeldImageBytes(const Station_t& station) const {
        return station.unReceivedBytes +
               (station.bUpdateMode ? m_bootloader.ImageBytes(station.configuration) : 0);
    }

    Station_t* FindByAddress(const std::string& sAddress) {
        for (Station_t& station : m_stations)
            if (strcasecmp(station.CurrentAddress().c_str(), sAddress.c_str()) == 0)
                return &station;
        return nullptr;
    }

    Json::Value Hello(const Json::Value& request) {
        const std::string sRadio = JsonGetString(request, "radio");
        const auto& missing = m_faults.missingRadios;
        return Answer(std::find(missing.begin(), missing.end(), sRadio) == missing.end()
                          ? k_pchStatusOk
                          : k_pchStatusNoDevice);
    }

    int32_t HeardRssi(Station_t& station) {
        const auto& fading = m_faults.rssiFading;
        const int32_t nFading = fading.empty() ? 0 : fading[station.unSightings % fading.size()];
        ++station.unSightings;
        return station.configuration.nRssi + nFading;
    }

    Json::Value Scan(const Json::Value& request) {
        const int nWindowMs =
            std::clamp(JsonGetInt32(request, "window_ms", 100), 0, k_nLongestScanWindowMs);
        const std::string sFilter = JsonGetString(request, "filter");
        m_mutex.unlock();
        os::SleepFor(std::chrono::milliseconds(nWindowMs));
        m_mutex.lock();
        Json::Value answer = Answer(k_pchStatusOk);
        Json::Value& adverts = answer["adverts"] = Json::arrayValue;
        for (Station_t& station : m_stations) {
            const std::string sName = station.AdvertisedName();
            if (sName.compare(0, sFilter.size(), sFilter) != 0)
                continue;
            Json::Value advert;
            advert["kind"] = station.configuration.nGeneration;
            advert["name"] = sName;
            advert["address"] = station.CurrentAddress();
            char achManufacturer[32];
            std::snprintf(achManufacturer, sizeof(achManufacturer), "%llX",
                          static_cast<unsigned long long>(station.configuration.ulHardwareId));
            advert["manufacturer"] = achManufacturer;
            advert["rssi"] = HeardRssi(station);
            adverts.append(advert);
        }
        return answer;
    }

    Json::Value Read(const Station_t& station, const Json::Value& request) {
        Json::Value answer = Answer(k_pchStatusOk);
        Json::Value& values = answer["values"] = Json::objectValue;
        const bool bSecondGeneration = station.configuration.nGeneration == 2;
        for (const std::string& sName : JsonAsStrings(JsonGetArray(request, "names"))) {
            if (sName == "address")
                values[sName] = station.CurrentAddress();
            else if (sName == "radio_version")
                values[sName] = Json::UInt64(station.ulRadioVersion);
            else if (!bSecondGeneration)
                return Answer(k_pchStatusInvalid);
            else if (sName == "firmware_version")
                values[sName] = std::to_string(station.ulFirmwareVersion);
            else if (sName == "bootloader_version")
                values[sName] = Json::UInt64(1);
            else if (sName == "mcu_version")
                values[sName] = Json::UInt64(station.ulFirmwareVersion);
            else if (sName == "hardware_revision")
                values[sName] = std::to_string(station.configuration.ulHardwareId);
            else if (sName == "manufacturer")
                values[sName] = "Farspire";
            else if (sName == "model")
                values[sName] = "Farspire Base Station 2";
            else if (sName == "serial")
                values[sName] = station.configuration.sName;
            else if (sName == "power_state")
                values[sName] = station.nPowerState;
            else if (sName == "channel")
                values[sName] = station.nChannel;
            else
                return Answer(k_pchStatusInvalid);
        }
        return answer;
    }

    Json::Value Write(Station_t& station, const Json::Value& request) {
        const std::string sName = JsonGetString(request, "name");
        const int32_t nValue = JsonGetInt32(request, "value", -1);
        if (station.configuration.nGeneration == 1) {
            // First-generation commands name the station by the number in its name as well.
            const uint32_t unSerial = static_cast<uint32_t>(
                std::strtoul(station.configuration.sName.substr(4).c_str(), nullptr, 16));
            if (JsonGetUint32(request, "serial") != unSerial)
                return Answer(k_pchStatusInvalid);
        }
        if (sName == "power_state" && nValue >= 0 && nValue <= 2)
            station.nPowerState = nValue;
        else if (sName == "channel" && station.configuration.nGeneration == 2 && nValue >= 1 &&
                 nValue <= 16)
            station.nChannel = nValue;
        else if (sName == "identify")
            ++station.nIdentifyCount;
        else
            return Answer(k_pchStatusInvalid);
        Save();
        return Answer(k_pchStatusOk);
    }

    Json::Value Gatt(Station_t& station, const Json::Value& request) {
        const GattRequest_t gattRequest{
            JsonGetString(request, "command"), JsonGetString(request, "arguments"),
            JsonGetUint64(request, "connection"), JsonGetBool(request, "explored")};
        Json::Value answer = station.pGatt->Handle(gattRequest, m_faults.bPairingLockout,
                                                   m_faults.bUnexploredServices);
        Save();
        return answer;
    }

    std::string ImagePath(const Station_t& station) const {
        return JoinPath(m_sStateFolder, station.configuration.sName + ".image");
    }

    Json::Value UpdateBegin(Station_t& station, const Json::Value& request) {
        Json::Value answer = BeginOrContinueUpdate(station, request);
        Json::Value begin;
        begin["address"] = JsonGetString(request, "address");
        begin["nonce"] = JsonGetUint32(request, "nonce");
        begin["restart"] = JsonGetBool(request, "restart");
        begin["status"] = JsonGetString(answer, "status");
        begin["offset"] = JsonGetUint32(answer, "offset");
        station.updateBegins.append(begin);
        Save();
        return answer;
    }

    /// Over the update service the station sees neither nonce nor restart: the address that the
    /// host reached it at, and where the image went on.
    void RecordBootloaderTransfer(Station_t& station, const Json::Value& request,
                                  uint32_t unOffset) {
        Json::Value begin;
        begin["address"] = JsonGetString(request, "address");
        begin["offset"] = unOffset;
        station.updateBegins.append(begin);
        Save();
    }

    Json::Value BeginOrContinueUpdate(Station_t& station, const Json::Value& request) {
        if (station.configuration.nGeneration != 2)
            return Answer(k_pchStatusInvalid);
        if (m_faults.bPairingLockout)
            return Answer(k_pchStatusPairingLockout);
        const uint32_t unNonce = JsonGetUint32(request, "nonce");
        const uint32_t unVersion = JsonGetUint32(request, "version");
        const uint32_t unSize = JsonGetUint32(request, "size");
        const uint32_t unCrc = JsonGetUint32(request, "crc");
        // As the bootloader checks the init packet: a package for other hardware is refused
        // before any of its image is taken, in either mode.
        const uint32_t unHardwareId = JsonGetUint32(request, "hardware_id");
        if (unHardwareId != 0 &&
            unHardwareId != static_cast<uint32_t>(station.configuration.ulHardwareId))
            return Answer(k_pchStatusVersionRejected);
        if (!station.bUpdateMode) {
            if (unNonce == k_unNoNonce || unNonce != static_cast<uint32_t>(station.nNonce))
                return Answer(k_pchStatusNonceRejected);
            if (unVersion < station.ulFirmwareVersion)
                return Answer(k_pchStatusVersionRejected);
            // The station restarts into its update mode, under its other address.
            station.bUpdateMode = true;
            station.unReceivedBytes = 0;
        } else if (unNonce != k_unNoNonce) {
            return Answer(k_pchStatusNonceRejected);
        }
        const bool bSameImage = station.unUpdateSize == unSize && station.unUpdateCrc == unCrc &&
                                station.unUpdateVersion == unVersion;
        if (JsonGetBool(request, "restart") || !bSameImage) {
            station.unReceivedBytes = 0;
            WriteStringToFileAtomic(ImagePath(station), "");
        }
        station.unUpdateVersion = unVersion;
        station.unUpdateSize = unSize;
        station.unUpdateCrc = unCrc;
        Save();
        Json::Value answer = Answer(k_pchStatusOk);
        answer["address"] = station.CurrentAddress();
        answer["offset"] = station.unReceivedBytes;
        return answer;
    }

    std::optional<Json::Value> UpdateData(Station_t& station, const Json::Value& request) {
        const auto data = HexToBytes(JsonGetString(request, "data"));
        if (!station.bUpdateMode || !data ||
            JsonGetUint32(request, "offset") != station.unReceivedBytes ||
            station.unReceivedBytes + data->size() > station.unUpdateSize)
            return Answer(k_pchStatusInvalid);
        std::vector<uint8_t> image = ReadFileBytes(ImagePath(station));
        image.resize(station.unReceivedBytes);
        image.insert(image.end(), data->begin(), data->end());
        WriteStringToFileAtomic(ImagePath(station), std::string(image.begin(), image.end()));
        station.unReceivedBytes = static_cast<uint32_t>(image.size());
        if (m_faults.unDropTransferAfter &&
            station.unReceivedBytes >= m_faults.unDropTransferAfter) {
            m_faults.unDropTransferAfter = 0;
            Save();
            return std::nullopt;
        }
        Save();
        Json::Value answer = Answer(k_pchStatusOk);
        answer["offset"] = station.unReceivedBytes;
        return answer;
    }

    Json::Value UpdateEnd(Station_t& station) {
        const std::vector<uint8_t> image = ReadFileBytes(ImagePath(station));
        if (!station.bUpdateMode || image.size() != station.unUpdateSize)
            return Answer(k_pchStatusInvalid);
        // A damaged image is dropped; the station stays in its update mode for a good one.
        if (ImageCrc(image) != station.unUpdateCrc) {
            station.unReceivedBytes = 0;
            WriteStringToFileAtomic(ImagePath(station), "");
            Save();
            return Answer(k_pchStatusImageRejected);
        }
        station.ulFirmwareVersion = station.unUpdateVersion;
        station.bUpdateMode = false;
        station.unReceivedBytes = 0;
        station.unUpdateSize = station.unUpdateCrc = station.unUpdateVersion = 0;
        unlink(ImagePath(station).c_str());
        Save();
        return Answer(k_pchStatusOk);
    }

    /// A first-generation update through the link: the nonce names the station, the file is a
    /// firmware package whose image must be whole.
    Json::Value FirstGenerationUpdate(const Json::Value& request) {
        const uint32_t unNonce = JsonGetUint32(request, "nonce");
        for (Station_t& station : m_stations) {
            if (station.configuration.nGeneration != 1 ||
                unNonce != std::strtoul(station.configuration.sName.substr(4).c_str(), nullptr, 16))
                continue;
            const auto header = ParseFirmwarePackage(ReadFileBytes(JsonGetString(request, "path")));
            if (!header)
                return Answer(k_pchStatusInvalid);
            if (JsonGetString(request, "component") == "mcu")
                station.ulFirmwareVersion = header->unVersion;
            else
                station.ulRadioVersion = header->unVersion;
            Save();
            return Answer(k_pchStatusOk);
        }
        return Answer(k_pchStatusNoDevice);
    }

    Json::Value AttachDrive(const Json::Value& request) {
        std::lock_guard lock(m_mutex);
        for (const Station_t& station : m_stations) {
            if (station.configuration.sName != JsonGetString(request, "name") ||
                station.configuration.nGeneration != 1)
                continue;
            Json::Value attach = request;
            attach["firmware_version"] = Json::UInt64(station.ulFirmwareVersion);
            return Answer(m_drives.Attach(attach) ? k_pchStatusOk : k_pchStatusInvalid);
        }
        return Answer(k_pchStatusNoDevice);
    }

public:
    /// Acts on the status app's eject requests of bootloader drives.
    void ServeEjects() {
        std::lock_guard lock(m_mutex);
        m_drives.ServeEjects([this](const std::string& sName, uint32_t unVersion) {
            for (Station_t& station : m_stations) {
                if (station.configuration.sName == sName)
                    station.ulFirmwareVersion = unVersion;
            }
            Save();
        });
    }

private:
    Json::Value SetFaults(const Json::Value& request) {
        m_faults.bHang = JsonGetBool(request, "hang", m_faults.bHang);
        m_faults.bRefuse = JsonGetBool(request, "refuse", m_faults.bRefuse);
        m_faults.bPairingLockout =
            JsonGetBool(request, "pairing_lockout", m_faults.bPairingLockout);
        // Lifting the lockout also forgives the wrong nonces that led to it.
        if (JsonHasMember(request, "pairing_lockout") && !m_faults.bPairingLockout)
            for (Station_t& station : m_stations)
                station.pGatt->Pairing().Unlock();
        m_faults.bUnexploredServices =
            JsonGetBool(request, "unexplored_services", m_faults.bUnexploredServices);
        if (JsonHasMember(request, "rssi_fading")) {
            m_faults.rssiFading.clear();
            for (const Json::Value& value : JsonGetArray(request, "rssi_fading"))
                m_faults.rssiFading.push_back(JsonAsInt32(value));
            for (Station_t& station : m_stations)
                station.unSightings = 0;
        }
        m_faults.unDropTransferAfter =
            JsonGetUint32(request, "drop_transfer_after", m_faults.unDropTransferAfter);
        m_faults.unHoldTransferAfter =
            JsonGetUint32(request, "hold_transfer_after", m_faults.unHoldTransferAfter);
        m_bootloader.SetFaults(request);
        if (JsonHasMember(request, "missing_radios"))
            m_faults.missingRadios = JsonAsStrings(JsonGetArray(request, "missing_radios"));
        Save();
        m_faultsChanged.notify_all();
        return Answer(k_pchStatusOk);
    }

    Json::Value State() const {
        Json::Value answer = Answer(k_pchStatusOk);
        Json::Value& stations = answer["stations"] = StationsToJson();
        for (Json::ArrayIndex unStation = 0; unStation < stations.size(); ++unStation)
            stations[unStation]["received_bytes"] = HeldImageBytes(m_stations[unStation]);
        return answer;
    }

    /// The stations that send their light, each with the firmware that it runs: a station in
    /// its bootloader sends none.
    Json::Value Observe() const {
        Json::Value answer = Answer(k_pchStatusOk);
        Json::Value& stations = answer["stations"] = Json::arrayValue;
        for (const Station_t& station : m_stations) {
            if (station.bUpdateMode)
                continue;
            Json::Value value;
            value["name"] = station.configuration.sName;
            value["firmware_version"] = Json::UInt64(station.ulFirmwareVersion);
            stations.append(value);
        }
        return answer;
    }

    Json::Value StationsToJson() const {
        Json::Value stations = Json::arrayValue;
        for (const Station_t& station : m_stations) {
            Json::Value value;
            value["name"] = station.configuration.sName;
            value["address"] = station.configuration.sAddress;
            value["generation"] = station.configuration.nGeneration;
            value["power_state"] = station.nPowerState;
            value["channel"] = station.nChannel;
            value["rssi"] = station.configuration.nRssi;
            value["firmware_version"] = Json::UInt64(station.ulFirmwareVersion);
            value["radio_version"] = Json::UInt64(station.ulRadioVersion);
            value["nonce"] = station.nNonce;
            value["identify_count"] = station.nIdentifyCount;
            value["update_mode"] = station.bUpdateMode;
            value["update_version"] = station.unUpdateVersion;
            value["update_size"] = station.unUpdateSize;
            value["update_crc"] = station.unUpdateCrc;
            value["received_bytes"] = station.unReceivedBytes;
            value["update_begins"] = station.updateBegins;
            m_drives.Describe(station.configuration.sName, value);
            value["pairing_failures"] = station.pGatt->Pairing().FailedTries();
            value["gatt_writes"] = station.pGatt->WritesToJson();
            stations.append(value);
        }
        return stations;
    }

    std::string StatePath() const { return JoinPath(m_sStateFolder, "stations.json"); }

    void Save() const {
        Json::Value state;
        state["stations"] = StationsToJson();
        Json::Value& faults = state["faults"];
        faults["hang"] = m_faults.bHang;
        faults["refuse"] = m_faults.bRefuse;
        faults["pairing_lockout"] = m_faults.bPairingLockout;
        faults["unexplored_services"] = m_faults.bUnexploredServices;
        faults["drop_transfer_after"] = m_faults.unDropTransferAfter;
        faults["hold_transfer_after"] = m_faults.unHoldTransferAfter;
        Json::Value& missing = faults["missing_radios"] = Json::arrayValue;
        for (const auto& sRadio : m_faults.missingRadios)
            missing.append(sRadio);
        Json_WriteFile(StatePath(), state);
    }

    /// What an earlier run left, for the stations that the room still has.
    void Load() {
        Json::Value state;
        if (Json_ReadFile(StatePath(), state) != JsonResult_Ok)
            return;
        for (const Json::Value& saved : JsonGetArray(state, "stations")) {
            for (Station_t& station : m_stations) {
                if (station.configuration.sName != JsonGetString(saved, "name"))
                    continue;
                station.nPowerState = JsonGetInt32(saved, "power_state", station.nPowerState);
                station.nChannel = JsonGetInt32(saved, "channel", station.nChannel);
                station.ulFirmwareVersion =
                    JsonGetUint64(saved, "firmware_version", station.ulFirmwareVersion);
                station.ulRadioVersion =
                    JsonGetUint64(saved, "radio_version", station.ulRadioVersion);
                station.nIdentifyCount = JsonGetInt32(saved, "identify_count");
                station.bUpdateMode = JsonGetBool(saved, "update_mode");
                station.unUpdateVersion = JsonGetUint32(saved, "update_version");
                station.unUpdateSize = JsonGetUint32(saved, "update_size");
                station.unUpdateCrc = JsonGetUint32(saved, "update_crc");
                station.unReceivedBytes = JsonGetUint32(saved, "received_bytes");
                station.updateBegins = JsonGetArray(saved, "update_begins");
                station.pGatt->Pairing().SetFailedTries(JsonGetInt32(saved, "pairing_failures"));
            }
        }
        const Json::Value& faults = JsonGetObject(state, "faults");
        m_faults.bHang = JsonGetBool(faults, "hang");
        m_faults.bRefuse = JsonGetBool(faults, "refuse");
        m_faults.bPairingLockout = JsonGetBool(faults, "pairing_lockout");
        m_faults.bUnexploredServices = JsonGetBool(faults, "unexplored_services");
        m_faults.unDropTransferAfter = JsonGetUint32(faults, "drop_transfer_after");
        m_faults.unHoldTransferAfter = JsonGetUint32(faults, "hold_transfer_after");
        m_faults.missingRadios = JsonAsStrings(JsonGetArray(faults, "missing_radios"));
    }

    const std::string m_sStateFolder;
    std::mutex m_mutex;
    std::condition_variable m_faultsChanged;
    std::vector<Station_t> m_stations;
    Faults_t m_faults;
    CDfuBootloader m_bootloader;
    CBootloaderDrives m_drives;
};

void Serve(CRoom& room, os::CLocalSocket socket) {
    std::string sPending;
    while (!g_bQuit) {
        auto request = ReceiveLine(socket, sPending, os::k_forever);
        if (!request)
            return;
        auto answer = room.Handle(*request, [&socket] { return socket.HasPeerClosed(); });
        if (!answer || !SendLine(socket, *answer, k_answerTimeout))
            return;
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: basestations CONFIGURATION_FOLDER STATE_FOLDER\n");
        return 2;
    }
    std::string sError;
    const auto configuration = LoadStationConfiguration(argv[1], &sError);
    if (!configuration) {
        std::fprintf(stderr, "basestations: %s\n", sError.c_str());
        return 1;
    }
    CreateDirectoryRecursive(argv[2]);
    CRoom room(*configuration, argv[2]);

    auto listener = os::CLocalListener::Listen(k_pchSimulatorSocketName);
    if (!listener) {
        std::fprintf(stderr, "basestations: cannot listen: %s\n", listener.Error().Text().c_str());
        return 1;
    }
    std::signal(SIGTERM, [](int) { g_bQuit = true; });
    std::signal(SIGINT, [](int) { g_bQuit = true; });
    while (!g_bQuit) {
        room.ServeEjects();
        auto socket = listener->Accept(100ms);
        if (socket)
            std::thread(Serve, std::ref(room), std::move(*socket)).detach();
    }
    // Every change is on disk already; connections that are still open end with the process.
    _exit(0);
}
