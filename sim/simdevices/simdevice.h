#pragma once

// One simulated USB device of the system's own: its serial, the product id it shows outside and
// inside its bootloader, its hardware id and the firmware it holds. The state lives in
// "/run/lumetra-sim/devices/<serial>" below the test root, one "key value" line each, so that
// the tool stand-ins and the HID stand-in, separate processes, share it.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace simdevices {

inline constexpr uint16_t k_usBootloaderProductId = 0x2301;

struct SimDevice_t {
    std::string sSerial;
    /// What the device shows while it runs its application.
    uint16_t usProductId = 0;
    uint32_t unHardwareId = 0;
    bool bInBootloader = false;
    /// Seconds on the monotonic clock until which the device is gone from the bus; 0 for none.
    double dOfflineUntil = 0;
    /// Component name to the firmware file that was last written to it.
    std::map<std::string, std::string> firmware;
    /// Component name to the version that it runs since that write, as the image's header names
    /// it; a component never written runs what the device came with.
    std::map<std::string, uint64_t> versions;

    uint16_t ShownProductId() const {
        return bInBootloader ? k_usBootloaderProductId : usProductId;
    }
    bool IsOffline() const;
};

/// The first line of a simulated device's firmware image: "LUMETRA-FIRMWARE NAME VERSION", NAME
/// being the device kind and the component, as in "controller_vrc".
struct FirmwareImageHeader_t {
    std::string sDeviceKind;
    std::string sComponent;
    uint64_t ulVersion = 0;
};
/// Nothing when the image does not begin with such a line.
std::optional<FirmwareImageHeader_t> ParseFirmwareImageHeader(std::string_view svImage);
/// The component's word in an image's header, where the component has one ("VRC" has "vrc").
std::optional<std::string> ImageComponentWord(const std::string& sComponent);
/// Why a device of that product id does not take an image of that header for the component, or
/// nothing when it does: an image is for one component of one kind of device.
std::optional<std::string> ImageRefusal(uint16_t usProductId, const std::string& sComponent,
                                        const std::optional<FirmwareImageHeader_t>& header);

std::optional<SimDevice_t> LoadDevice(const std::string& sSerial);
bool SaveDevice(const SimDevice_t& device);
std::vector<SimDevice_t> ListDevices();

double NowSeconds();

/// What a test asks of a tool stand-in, from environment variables named after it:
///   <PREFIX>_LOG    a file that gets one line per run: the arguments joined by blanks;
///   <PREFIX>_FAIL   the first N runs (counted in the log) fail with exit code 1;
///   <PREFIX>_CRASH  every run ends by abort();
///   <PREFIX>_HANG   every run waits forever.
/// Crash and hang act before anything else; the log line is written first.
struct ToolSwitches_t {
    bool bFail = false;
};
ToolSwitches_t BeginToolRun(const char* pchPrefix, int nArgs, char** ppArgs);

} // namespace simdevices
