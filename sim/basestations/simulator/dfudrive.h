#pragma once

// First-generation stations held in their USB bootloader show up as a removable drive labelled
// "CRP DISABLD" that holds "firmware.bin". Under the test's system root (LUMETRA_SYSTEM_ROOT) the
// simulator makes what the system lists of such a drive: udev's database entry with its label
// ("/run/udev/data/b8:17", "E:ID_FS_LABEL_ENC=CRP\x20DISABLD"), the link in "/dev/disk/by-label",
// which one drive of a label holds, the line of "/proc/self/mountinfo" and the mounted folder. The
// status app's eject leaves "/run/lumetra/eject/<device>" there; the station then flashes the
// package that was copied onto the drive as "firmware2.bin" (the simulator's firmware package
// format) once "firmware.bin" is gone, runs its version, and the drive goes away.

#include <json/value.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace basestations {

class CBootloaderDrives {
public:
    /// Flashes a station: its name and the version it runs from now on.
    using Flash_t = std::function<void(const std::string& sName, uint32_t unVersion)>;

    explicit CBootloaderDrives(std::string sStateFolder);

    /// {"name", "label" (default "CRP DISABLD"), "firmware_version"}: the station's drive
    /// appears. False without a system root, for a station that has one already, or when the
    /// files cannot be made.
    bool Attach(const Json::Value& request);
    /// Acts on the eject requests that wait; call it now and then.
    void ServeEjects(const Flash_t& flash);
    /// "drive_attached", "drive_ejects", "drive_flashed_bytes" of the station.
    void Describe(const std::string& sName, Json::Value& station) const;

private:
    struct Drive_t {
        std::string sLabel;
        std::string sDevice;
        std::string sMountPoint;
        bool bAttached = false;
        int nEjects = 0;
        uint64_t ulFlashedBytes = 0;
    };

    void WriteSystemFiles() const;
    void Save() const;

    const std::string m_sStateFolder;
    std::map<std::string, Drive_t> m_drives;
};

} // namespace basestations
