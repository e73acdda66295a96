#pragma once

#include <json/value.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

/// A USB device whose presence shows that a driver's hardware is attached. 0 stands for any id.
struct UsbPresence_t {
    uint16_t usVendorId = 0;
    uint16_t usProductId = 0;

    bool operator==(const UsbPresence_t&) const = default;
};

/// What a driver's folder says about itself, in "driver.vrdrivermanifest" and "driver.vrresources".
class CDriverManifest {
public:
    /// False, with a log line, when the file cannot be read or parsed.
    bool ReadManifest(const std::string& sManifestPath);

    /// Describes a folder that has no manifest.
    void InitFromFolder(const std::string& sFolder);

    /// Lays the file's status icons over the manifest's. False when it does not parse.
    bool MergeResources(const std::string& sResourcesPath);

    /// The form in which the driver is reported to the web interface.
    void WriteManifest(Json::Value& manifest) const;

    std::string sName;
    std::string sDirectory;
    bool bAlwaysActivate = false; ///< Even when another driver provides the headset.
    bool bActivateOtherDriversWhenEnabled = false;
    bool bRedirectsDisplay = false; ///< Such a driver loads before all others.
    bool bResourceOnly = false;     ///< There is no library to load.
    bool bPrefersUpperDeviceIndices = false;
    bool bSpatialAnchorsSupport = false;
    std::optional<bool> bShowEnableInSettings;
    std::vector<UsbPresence_t> hmdPresence;
    std::vector<UsbPresence_t> otherPresence;
    Json::Value statusIcons; ///< Null when neither file has any.

private:
    void MergeStatusIcons(const Json::Value& document);
};
