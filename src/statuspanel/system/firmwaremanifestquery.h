#pragma once

#include "vrcommon/resources/firmwaremanifest.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

/// What the firmware manifest says of one kind of hardware, looked up by its 64-bit hardware id.
/// An entry lacking a name may name another entry by "Alias" to answer for it. With the beta
/// override set, a name's "BETA" variant is asked first. Every query answers "not there" (false,
/// 0 or empty) until the manifest is loaded. For the thread that owns the status app's windows.
class CFirmwareManifestQuery {
public:
    explicit CFirmwareManifestQuery(const CFirmwareManifest& manifest) : m_manifest(manifest) {}

    /// False for id 0.
    bool HasHardwareId(uint64_t ulHardwareId) const;
    bool CanIdentify(uint64_t ulHardwareId) const;
    bool CanUpdateMultiple(uint64_t ulHardwareId) const;

    /// A component's "Version", "Bin" and "Args": "Radio", "Display", "Dongle", "Firmware"...
    /// The version may be written in decimal or in hexadecimal with "0x".
    uint64_t GetVersion(uint64_t ulHardwareId, std::string_view svComponent) const;
    std::string GetString(uint64_t ulHardwareId, std::string_view svComponent) const;
    std::string GetArgs(uint64_t ulHardwareId, std::string_view svComponent) const;

    /// Logs a change; the override lasts as long as the process.
    void SetBetaOverride(bool bBetaOverride);
    bool GetBetaOverride() const { return m_bBetaOverride; }

    /// "0x" and at least eight lower-case hexadecimal digits.
    static std::string HardwareIdKey(uint64_t ulHardwareId);

private:
    std::optional<Json::Value> FindValue(const std::string& sKey, const std::string& sName) const;
    std::optional<Json::Value> FindValueWithBeta(uint64_t ulHardwareId,
                                                 const std::string& sName) const;
    bool LookupBool(uint64_t ulHardwareId, const std::string& sName) const;
    std::string LookupString(uint64_t ulHardwareId, const std::string& sName) const;
    uint64_t LookupNumber(uint64_t ulHardwareId, const std::string& sName) const;

    const CFirmwareManifest& m_manifest;
    bool m_bBetaOverride = false;
};

/// The process's own, over GetFirmwareManifest().
CFirmwareManifestQuery& GetFirmwareManifestQuery();
