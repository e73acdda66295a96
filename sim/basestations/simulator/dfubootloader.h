#pragma once

// The update side of a simulated second-generation station, as its attributes answer over the
// air. Running its application, the station offers in its database the update service with only
// the buttonless entry: a paired connection's 01 reboots the station into its bootloader, under
// the address one higher in its last byte and the name "FSX-DFU". There the update service has the
// control point and the packet characteristic, and takes the init packet and the image as objects:
// it answers SELECT, CREATE, CALCULATE_CRC and EXECUTE on the control point by notifications,
// computes each CRC over what it really received, refuses an init packet that would downgrade the
// station, keeps what it holds across a dropped link (and on disk), and once the whole image
// verifies, boots it: the station is back under its own address with the new version, and
// "<name>.flash" in the state folder holds the image.

#include "basestations/simulator/attributes/gattdatabase.h"
#include "basestations/stationconfiguration.h"

#include <json/value.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace basestations {

/// What the update side reads of its station, and changes.
struct DfuStationView_t {
    const StationConfiguration_t& configuration;
    bool& bUpdateMode;
    uint64_t& ulFirmwareVersion;
};

/// What became of one attribute request, {"op": "gatt", "command", "arguments"}, as the link
/// hands it on.
struct DfuOutcome_t {
    /// False for a request that the update side does not serve.
    bool bHandled = false;
    /// The link drops with the request unanswered.
    bool bDropLink = false;
    /// {"status", "ret", "lines", "notifications"}.
    Json::Value answer;
    /// Where the image goes on: the start of the first data object created since the host
    /// selected the data, which tells a transfer that went on from one begun anew.
    std::optional<uint32_t> unGoesOnAt;
};

/// The update service of a running station, in its database: the buttonless entry, which takes
/// writes from a paired connection only, indicates its answer and reboots the station into its
/// bootloader (bUpdateMode, which must outlive the database).
void AddButtonlessEntry(CGattDatabase& database, bool& bUpdateMode);

class CDfuBootloader {
public:
    explicit CDfuBootloader(std::string sStateFolder) : m_sStateFolder(std::move(sStateFolder)) {}

    DfuOutcome_t Handle(DfuStationView_t station, const Json::Value& request);
    /// "dfu_max_object_size" (the data objects' size, 0 too), "dfu_corrupt_at" (an image offset
    /// whose byte is received damaged, once) and "dfu_drop_after" (the link drops once the image
    /// holds this many bytes, once).
    void SetFaults(const Json::Value& request);
    /// The bytes of the image that the station's bootloader holds, executed or not.
    uint32_t ImageBytes(const StationConfiguration_t& station) const;

    static constexpr uint32_t k_unCommandObjectBytes = 256;
    static constexpr uint32_t k_unDataObjectBytes = 4096;
    static constexpr uint32_t k_unFlashBytes = 1u << 20;

private:
    /// Kept per station in "<name>.dfu.json" and "<name>.dfuimage".
    struct Session_t {
        bool bLoaded = false;
        uint16_t unControlPointConfiguration = 0;
        /// 0 none, 1 command, 2 data.
        int nSelected = 0;
        std::vector<uint8_t> command;
        uint32_t unCommandSize = 0;
        /// The init packet that was executed; the image belongs to it.
        std::vector<uint8_t> acceptedInit;
        std::vector<uint8_t> image;
        uint32_t unExecutedBytes = 0;
        uint32_t unObjectEnd = 0;
        size_t unSavedImageBytes = 0;
        /// The data was selected and no data object created since.
        bool bDataSelected = false;
    };

    struct Answer_t {
        int nReturnCode = 0;
        std::vector<std::string> lines;
        std::vector<std::string> notifications;
        std::optional<uint32_t> unGoesOnAt;
    };

    Session_t& SessionOf(const StationConfiguration_t& station);
    void Save(const StationConfiguration_t& station, Session_t& session) const;
    std::string PathOf(const StationConfiguration_t& station, const char* pchSuffix) const;

    /// The bootloader's discoveries.
    static std::optional<Answer_t> Gatt(const std::string& sCommand, const std::string& sArguments);
    Answer_t Write(DfuStationView_t& station, Session_t& session, uint16_t unHandle,
                   const std::vector<uint8_t>& value, bool* pDropLink);
    Answer_t ControlPoint(DfuStationView_t& station, Session_t& session,
                          const std::vector<uint8_t>& request);
    /// The bytes of a packet write, into the selected object; true when the link drops.
    bool ReceivePacket(Session_t& session, std::vector<uint8_t> data);
    std::vector<uint8_t> Execute(DfuStationView_t& station, Session_t& session);
    void Boot(DfuStationView_t& station, Session_t& session);

    const std::string m_sStateFolder;
    std::map<std::string, Session_t> m_sessions;
    std::optional<uint32_t> m_unMaxObjectSize;
    std::optional<uint32_t> m_unCorruptAt;
    std::optional<uint32_t> m_unDropAfter;
};

} // namespace basestations
