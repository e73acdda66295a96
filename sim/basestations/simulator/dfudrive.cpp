/*
 * Keeps a table of simulated USB drives, one entry per station name, and mirrors it as files under
 * the system root. Attach fills an entry and its folder, ServeEjects closes entries that have a
 * waiting request, and both then rebuild the system files and save the table to "drives.json",
 * from which the constructor restores it. An entry outlives its eject, so its counts go on when
 * the drive is attached again. There is no lock here: callers must make one call at a time, as
 * CRoom does under its mutex.
 */
#include "dfudrive.h"

#include "basestations/protocol/stationprotocol.h"

#include "os/system.h"
#include "vrcore/files.h"
#include "vrcore/json.h"
#include "vrcore/paths.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace basestations {
namespace {

namespace fs = std::filesystem;

// Eleven characters, as many as a FAT volume label can hold.
constexpr const char* k_pchDefaultLabel = "CRP DISABLD";
constexpr const char* k_pchOldFirmware = "firmware.bin";
constexpr const char* k_pchNewFirmware = "firmware2.bin";

// Attach and ServeEjects stop without a redirected root, since the paths they write and remove
// would then be the machine's own "/dev", "/run" and "/proc".
bool HasSystemRoot() {
    return os::GetSystemPath("/") != "/";
}

/// The characters given, each in the printf form given: the labels of "/dev/disk/by-label" write
/// a blank as \x20, the paths of mountinfo as \040.
std::string Escape(const std::string& sText, std::string_view svEscaped, const char* pchForm) {
    std::string sResult;
    for (const char ch : sText) {
        if (svEscaped.find(ch) == std::string_view::npos) {
            sResult += ch;
            continue;
        }
        char achEscape[8];
        std::snprintf(achEscape, sizeof(achEscape), pchForm, static_cast<unsigned char>(ch));
        sResult += achEscape;
    }
    return sResult;
}

// The label becomes a file name, so a slash has to go too; the backslash is escaped so that the
// text can be decoded again.
std::string EscapeLabel(const std::string& sLabel) {
    return Escape(sLabel, " /\\", "\\x%02x");
}
// Blanks separate the fields of mountinfo and a newline ends its entry, so neither may stand in a
// path as it is.
std::string EscapeMountPath(const std::string& sPath) {
    return Escape(sPath, " \t\n\\", "\\%03o");
}

/// The block device number of the first partition "sdX1": major 8, sixteen minors a disk.
std::string DeviceNumber(const std::string& sDevice) {
    // "sdb1" has 'b' - 'a' = 1, hence 1 * 16 + 1 = 17 and "8:17"; "sdc1" gives "8:33".
    const int nDisk = sDevice.size() > 2 ? sDevice[2] - 'a' : 0;
    return "8:" + std::to_string(nDisk * 16 + 1);
}

} // namespace

CBootloaderDrives::CBootloaderDrives(std::string sStateFolder)
    : m_sStateFolder(std::move(sStateFolder)) {
    Json::Value saved;
    if (Json_ReadFile(JoinPath(m_sStateFolder, "drives.json"), saved) != JsonResult_Ok)
        return;
    for (const std::string& sName : JsonGetObject(saved, "drives").getMemberNames()) {
        const Json::Value& value = JsonGetObject(JsonGetObject(saved, "drives"), sName);
        // The values follow the order of Drive_t's fields. The first three are all strings, so
        // reordering the struct would mix them up without a compile error.
        m_drives[sName] = {
            JsonGetString(value, "label"),       JsonGetString(value, "device"),
            JsonGetString(value, "mount_point"), JsonGetBool(value, "attached"),
            JsonGetInt32(value, "ejects"),       JsonGetUint64(value, "flashed_bytes")};
    }
}

void CBootloaderDrives::Save() const {
    Json::Value saved;
    Json::Value& drives = saved["drives"] = Json::objectValue;
    for (const auto& [sName, drive] : m_drives) {
        Json::Value& value = drives[sName];
        value["label"] = drive.sLabel;
        value["device"] = drive.sDevice;
        value["mount_point"] = drive.sMountPoint;
        value["attached"] = drive.bAttached;
        value["ejects"] = drive.nEjects;
        value["flashed_bytes"] = Json::UInt64(drive.ulFlashedBytes);
    }
    Json_WriteFile(JoinPath(m_sStateFolder, "drives.json"), saved);
}

bool CBootloaderDrives::Attach(const Json::Value& request) {
    const std::string sName = JsonGetString(request, "name");
    // Refused before the table is touched; a name whose drive was ejected earlier may attach
    // again.
    if (!HasSystemRoot() || sName.empty() || (m_drives.count(sName) && m_drives[sName].bAttached))
        return false;
    Drive_t& drive = m_drives[sName];
    drive.sLabel = JsonGetString(request, "label", k_pchDefaultLabel);
    // The first letter that no other attached drive has, as the kernel would give it.
    for (char chLetter = 'b'; chLetter <= 'z'; ++chLetter) {
        // The candidate goes into the entry first and is then compared with the other attached
        // drives: with "sdb1" taken, the second turn settles on "sdc1".
        drive.sDevice = std::string("sd") + chLetter + "1";
        if (std::none_of(m_drives.begin(), m_drives.end(), [&](const auto& entry) {
                return entry.first != sName && entry.second.bAttached &&
                       entry.second.sDevice == drive.sDevice;
            }))
            break;
    }
    // The stored path already includes the system root, so later uses take it as it is.
    drive.sMountPoint = os::GetSystemPath("/media/lumetra/" + sName);
    // Must be set before WriteSystemFiles, which leaves out detached drives.
    drive.bAttached = true;
    std::error_code error;
    fs::create_directories(drive.sMountPoint, error);
    // What the station runs now, as its drive shows it.
    const std::vector<uint8_t> current = MakeFirmwarePackage(
        JsonGetUint32(request, "firmware_version"), std::vector<uint8_t>(4096, 0x5A));
    const bool bWritten = WriteStringToFile(JoinPath(drive.sMountPoint, k_pchOldFirmware),
                                            std::string(current.begin(), current.end()));
    WriteSystemFiles();
    Save();
    return bWritten && !error;
}

void CBootloaderDrives::WriteSystemFiles() const {
    std::error_code error;
    const fs::path labels = os::GetSystemPath("/dev/disk/by-label");
    const fs::path udevData = os::GetSystemPath("/run/udev/data");
    // Starting from an empty folder drops the links of drives that have gone.
    fs::remove_all(labels, error);
    fs::create_directories(labels, error);
    fs::create_directories(udevData, error);
    fs::create_directories(os::GetSystemPath("/proc/self"), error);
    std::string sMountInfo;
    int nMount = 100;
    // A pass of its own, before any entry is written: a detached drive keeps its old device name,
    // and clearing it later could delete the entry of the attached drive that has since taken that
    // letter.
    for (const auto& [sName, drive] : m_drives)
        fs::remove(udevData / ("b" + DeviceNumber(drive.sDevice)), error);
    for (const auto& [sName, drive] : m_drives) {
        if (!drive.bAttached)
            continue;
        const std::string sNumber = DeviceNumber(drive.sDevice);
        WriteStringToFile(os::GetSystemPath("/dev/" + drive.sDevice), "");
        // udev keeps one link of a label, whichever drive came last, and an entry per drive.
        fs::remove(labels / EscapeLabel(drive.sLabel), error);
        // The relative target leads from "/dev/disk/by-label" back to "/dev" inside the system
        // root; an absolute one would point at the machine's own device.
        fs::create_symlink("../../" + drive.sDevice, labels / EscapeLabel(drive.sLabel), error);
        WriteStringToFile((udevData / ("b" + sNumber)).string(),
                          "E:ID_FS_TYPE=vfat\nE:ID_FS_LABEL_ENC=" + EscapeLabel(drive.sLabel) +
                              "\n");
        sMountInfo += std::to_string(nMount++) + " 25 " + sNumber + " / " +
                      EscapeMountPath(drive.sMountPoint) + " rw,nosuid,nodev - vfat /dev/" +
                      drive.sDevice + " rw\n";
    }
    // Written last, so that a new mount is listed only after its device file and udev entry were
    // made. With no drive attached the list is empty.
    WriteStringToFileAtomic(os::GetSystemPath("/proc/self/mountinfo"), sMountInfo);
}

void CBootloaderDrives::ServeEjects(const Flash_t& flash) {
    if (!HasSystemRoot())
        return;
    bool bChanged = false;
    for (auto& [sName, drive] : m_drives) {
        const std::string sRequest = os::GetSystemPath("/run/lumetra/eject/" + drive.sDevice);
        // A detached drive can share its device name with an attached one; only the attached one
        // may take the request.
        if (!drive.bAttached || !fs::exists(sRequest))
            continue;
        std::error_code error;
        // Removed so that the next call does not count the same eject again.
        fs::remove(sRequest, error);
        ++drive.nEjects;
        bChanged = true;
        // The station restarts from its drive: a package copied onto it in the old firmware's
        // place is flashed; beside the old one, or anything else, leaves the firmware as it was.
        // Either way the drive goes.
        const std::vector<uint8_t> package =
            ReadFileBytes(JoinPath(drive.sMountPoint, k_pchNewFirmware));
        const bool bOldFirmwareLeft =
            fs::exists(JoinPath(drive.sMountPoint, k_pchOldFirmware), error);
        if (const auto header = ParseFirmwarePackage(package); header && !bOldFirmwareLeft) {
            // Set before the callback, because the room's callback saves its state and reads this
            // drive through Describe while doing so.
            drive.ulFlashedBytes = header->unImageSize;
            flash(sName, header->unVersion);
        }
        drive.bAttached = false;
        // Only now, as the package and the old firmware were looked up in this folder; the next
        // Attach begins with a new one.
        fs::remove_all(drive.sMountPoint, error);
    }
    // The main loop calls this on every turn, so files are rewritten only after an eject.
    if (bChanged) {
        WriteSystemFiles();
        Save();
    }
}

// A station that never had a drive reports false and zeros, and the lookup adds no entry for it.
void CBootloaderDrives::Describe(const std::string& sName, Json::Value& station) const {
    const auto it = m_drives.find(sName);
    station["drive_attached"] = it != m_drives.end() && it->second.bAttached;
    station["drive_ejects"] = it == m_drives.end() ? 0 : it->second.nEjects;
    station["drive_flashed_bytes"] =
        Json::UInt64(it == m_drives.end() ? 0 : it->second.ulFlashedBytes);
}

} // namespace basestations
