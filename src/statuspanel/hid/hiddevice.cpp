/*
 * Keeps a process-wide table of attached HID devices and exchanges feature reports with one chosen
 * device. EnumerateDevices fills the table; SetDevice and Open look devices up in it, and Open
 * falls back to a fresh enumeration when the table has no match. The order of calls is SetDevice,
 * Open, then reports, which return -1 while no handle is open. The table's lock is held for
 * lookups and copies, not while a device is enumerated, opened or spoken to.
 */
#include "statuspanel/hid/hiddevice.h"

#include "os/clock.h"
#include "os/usb.h"
#include "statuspanel/diagnostics/debugprint.h"
#include "statuspanel/hid/hidhandle.h"
#include "statuspanel/hid/hidsocketprotocol.h"

#include <QString>

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>

namespace tovask {
namespace {

/// Reports give up after their tries or this long, whichever comes first.
constexpr auto k_reportPatience = std::chrono::milliseconds(100);
// Short against the 100 ms patience: if each read fails at once, about 33 pauses fit, so a large
// try count is cut off by time instead.
constexpr auto k_getRetryPause = std::chrono::milliseconds(3);
constexpr auto k_sendRetryPause = std::chrono::milliseconds(10);
/// Windows' language id, which some devices report in place of a serial.
constexpr std::string_view k_svLanguageIdSerial = "\xD0\x89";

struct DeviceTable_t {
    std::mutex lock;
    std::vector<HidDeviceEntry_t> entries;
};

// A function-local static is built on first use and its construction is thread-safe, so the table
// is ready even for a caller that runs during static initialization.
DeviceTable_t& Table() {
    static DeviceTable_t s_table;
    return s_table;
}

// Compares through QString so that case is ignored for UTF-8 text beyond ASCII as well.
bool EqualsIgnoringCase(const std::string& sLeft, const std::string& sRight) {
    return QString::fromStdString(sLeft).compare(QString::fromStdString(sRight),
                                                 Qt::CaseInsensitive) == 0;
}

void CopyText(const std::string& sText, char* pchBuffer, size_t unSize) {
    if (!pchBuffer || unSize == 0)
        return;
    // One byte is kept for the zero: "LHR-12" into a buffer of 5 becomes "LHR-" and the
    // terminator. The size check above keeps unSize - 1 from wrapping around.
    const size_t unCopied = std::min(sText.size(), unSize - 1);
    memcpy(pchBuffer, sText.data(), unCopied);
    pchBuffer[unCopied] = '\0';
}

// The selector is one above the interface number: 2 accepts only interface 1, while 0 or less
// accepts any interface.
bool SelectorMatches(int nSelector, int nInterfaceNumber) {
    return nSelector <= 0 || nInterfaceNumber + 1 == nSelector;
}

} // namespace

CHidDevice::CHidDevice() = default;

// Defined here, where CHidHandle is a complete type; the header only declares it, and the
// unique_ptr member needs the full type to delete it.
CHidDevice::~CHidDevice() {
    Close();
}

int CHidDevice::EnumerateDevices(bool bLog) {
    // Enumeration reads the file system, so it is done before the lock is taken and readers keep
    // the old table meanwhile. The own vendor's devices come first, so the partner's are the first
    // to be lost at the table's limit.
    std::vector<HidDeviceEntry_t> found = EnumerateHidDevices(os::k_usOwnUsbVendorId, 0);
    std::vector<HidDeviceEntry_t> partner = EnumerateHidDevices(os::k_usPartnerUsbVendorId, 0);
    found.insert(found.end(), partner.begin(), partner.end());
    NormalizeHidInterfaceNumbers(found);
    if (bLog)
        DebugPrintf("Attached HID Devices:\n");

    DeviceTable_t& table = Table();
    const std::lock_guard lock(table.lock);
    table.entries.clear();
    for (HidDeviceEntry_t& entry : found) {
        if (table.entries.size() >= k_nMostDevices)
            break;
        // Serials are stored trimmed because Open compares them exactly with the one that was set.
        entry.sSerial = TrimTrailingSpaces(entry.sSerial);
        if (entry.sSerial.starts_with(k_svLanguageIdSerial))
            entry.sSerial.clear();
        // The path stands in for a missing serial, so the device can still be told apart and
        // chosen: SetDevice recognizes such a text as a path.
        if (entry.sSerial.empty())
            entry.sSerial = entry.sPath;
        if (entry.sSerial.empty())
            continue;
        // Logged before the move below, which takes the strings out of the entry.
        if (bLog) {
            DebugPrintf("    %X, %X: s/n %s: %s (interface %d)\n", entry.usVendorId,
                        entry.usProductId, entry.sSerial.c_str(), entry.sProductName.c_str(),
                        entry.nInterfaceNumber);
        }
        table.entries.push_back(std::move(entry));
    }
    if (bLog && table.entries.empty())
        DebugPrintf("    No devices\n");
    return static_cast<int>(table.entries.size());
}

// The count holds only until the next enumeration. A caller that loops up to it must still heed a
// false result from GetDeviceInfo.
int CHidDevice::GetDeviceCount() {
    DeviceTable_t& table = Table();
    const std::lock_guard lock(table.lock);
    return static_cast<int>(table.entries.size());
}

bool CHidDevice::GetDeviceInfo(int nIndex, int* pnVendorId, int* pnProductId, char* pchProduct,
                               size_t unProductSize, char* pchSerial, size_t unSerialSize) {
    DeviceTable_t& table = Table();
    const std::lock_guard lock(table.lock);
    if (nIndex < 0 || nIndex >= static_cast<int>(table.entries.size()))
        return false;
    // This reference points into the vector, so the texts are copied out while the lock is held;
    // another thread's refill would invalidate it.
    const HidDeviceEntry_t& entry = table.entries[nIndex];
    if (pnVendorId)
        *pnVendorId = entry.usVendorId;
    if (pnProductId)
        *pnProductId = entry.usProductId;
    CopyText(entry.sProductName, pchProduct, unProductSize);
    CopyText(entry.sSerial, pchSerial, unSerialSize);
    return true;
}

// Only records the choice. A handle that is already open stays on the former device until Open or
// Close is called.
void CHidDevice::SetDevice(int nVendorId, int nProductId, const std::string& sSerialOrPath,
                           int nInterfaceSelector) {
    m_nVendorId = nVendorId;
    m_nProductId = nProductId;
    if (IsHidDevicePath(sSerialOrPath)) {
        m_sSerial.clear();
        m_sPath = sSerialOrPath;
        // With a path set, Open skips the table and the selector no longer picks anything; it only
        // appears in the failure message.
        m_nInterfaceSelector = 1;
        return;
    }
    m_sSerial = sSerialOrPath;
    m_sPath.clear();
    {
        DeviceTable_t& table = Table();
        const std::lock_guard lock(table.lock);
        for (const HidDeviceEntry_t& entry : table.entries) {
            // The first entry with this vendor and serial replaces the caller's product id.
            // Without a match the caller's id stands, as it does for an empty serial, since the
            // table holds no entry with one.
            if (entry.usVendorId == nVendorId && EqualsIgnoringCase(entry.sSerial, m_sSerial)) {
                m_nProductId = entry.usProductId;
                break;
            }
        }
    }
    // Clamped to at least 1, because SelectorMatches would take 0 as any interface: a selector of
    // 0 becomes 1, which is interface 0.
    m_nInterfaceSelector = nInterfaceSelector > 0 ? nInterfaceSelector : 1;
}

// Drops the current handle first, so a failed open leaves the object closed and not on its
// previous device. A set path is used directly; otherwise the table supplies one.
bool CHidDevice::Open(bool bQuiet) {
    Close();
    std::string sPath = m_sPath;
    if (sPath.empty()) {
        DeviceTable_t& table = Table();
        const std::lock_guard lock(table.lock);
        for (const HidDeviceEntry_t& entry : table.entries) {
            // A serial decides alone, whatever the product id; only without a serial does the
            // product have to match.
            const bool bSameDevice =
                m_sSerial.empty() ? entry.usProductId == m_nProductId : entry.sSerial == m_sSerial;
            if (entry.usVendorId == m_nVendorId && bSameDevice &&
                SelectorMatches(m_nInterfaceSelector, entry.nInterfaceNumber)) {
                // Copied so that the lock can be released before the device is opened, which may
                // take long.
                sPath = entry.sPath;
                break;
            }
        }
    }
    // An empty path means that the table had no match, perhaps because it was never filled or the
    // device came later, so the devices are enumerated afresh.
    m_pHandle = sPath.empty() ? OpenHidDeviceBySerial(m_nVendorId, m_nProductId, m_sSerial,
                                                      m_nInterfaceSelector)
                              : CHidHandle::Open(sPath);
    if (!m_pHandle && !bQuiet) {
        DebugPrintf("CHidDevice: Can't open USB device VID %08x, PID %08x %s %d\n", m_nVendorId,
                    m_nProductId, m_sSerial.c_str(), m_nInterfaceSelector);
    }
    return m_pHandle != nullptr;
}

void CHidDevice::Close() {
    m_pHandle.reset();
}

// The returned count includes the report id when that is not 0, and it is not limited to the
// caller's buffer. For report 5 a result of 9 means 8 payload bytes; a buffer of 6 gets the first
// 6 and the return value is still 9.
int CHidDevice::GetFeatureReport(uint8_t unReportId, uint8_t* pBuffer, size_t unBufferSize,
                                 int nTries) {
    if (!m_pHandle)
        return -1;
    const os::CDeadline patience(k_reportPatience);
    std::array<uint8_t, hidsocket::k_unMostReportBytes> report;
    int nResult;
    for (;;) {
        // Each try starts from a clean buffer, because a failed one may have altered it and the
        // first byte tells the handle which report to read.
        report.fill(0);
        report[0] = unReportId;
        nResult = m_pHandle->GetFeatureReport(report.data(), report.size());
        // The last try is not followed by a pause, and an nTries of 0 or less still makes one
        // attempt.
        if (nResult >= 0 || nTries <= 1 || patience.HasPassed())
            break;
        os::SleepFor(k_getRetryPause);
        --nTries;
    }
    // The report id comes first unless it is 0, which devices without ids leave out.
    const int nPayload = unReportId != 0 ? nResult - 1 : nResult;
    if (nPayload > 0 && pBuffer) {
        const uint8_t* pPayload = report.data() + (unReportId != 0 ? 1 : 0);
        // Buffer bytes beyond the payload are left as the caller had them.
        std::copy_n(pPayload, std::min<size_t>(nPayload, unBufferSize), pBuffer);
    }
    return nResult;
}

int CHidDevice::SendFeatureReport(uint8_t unReportId, const uint8_t* pData, size_t unLength,
                                  int nTries) {
    if (!m_pHandle)
        return -1;
    // One byte for the report id plus the larger of the minimum payload and the data, zero-filled:
    // 3 data bytes with a minimum of 0 make a 4-byte report.
    std::vector<uint8_t> report(std::max<size_t>(m_nReportSize, unLength) + 1, 0);
    report[0] = unReportId;
    // Null data is allowed and sends unLength zeros.
    if (pData)
        std::copy_n(pData, unLength, report.begin() + 1);
    const os::CDeadline patience(k_reportPatience);
    while (m_pHandle) {
        // Success is reported as 0, not as the byte count that the handle returns.
        if (m_pHandle->SendFeatureReport(report.data(), report.size()) >= 0)
            return 0;
        if (nTries < 2 || patience.HasPassed())
            return -1;
        os::SleepFor(k_sendRetryPause);
        --nTries;
    }
    return -1;
}

} // namespace tovask

std::unique_ptr<tovask::CHidHandle> OpenHidDeviceBySerial(int nVendorId, int nProductId,
                                                          const std::string& sSerial,
                                                          int nInterfaceSelector) {
    std::vector<HidDeviceEntry_t> entries =
        EnumerateHidDevices(static_cast<uint16_t>(nVendorId), static_cast<uint16_t>(nProductId));
    NormalizeHidInterfaceNumbers(entries);
    const std::string sWanted = TrimTrailingSpaces(sSerial);
    for (const HidDeviceEntry_t& entry : entries) {
        const std::string sHas = TrimTrailingSpaces(entry.sSerial);
        const bool bSerialsMatch = !sWanted.empty() && sWanted == sHas;
        // With the product equal, an empty serial accepts the first device; with it different,
        // only an equal and non-empty serial does.
        const bool bMatches =
            entry.usProductId == nProductId ? sWanted.empty() || bSerialsMatch : bSerialsMatch;
        if (!bMatches ||
            (nInterfaceSelector > 0 && entry.nInterfaceNumber + 1 != nInterfaceSelector))
            continue;
        auto pHandle = tovask::CHidHandle::Open(entry.sPath);
        DebugPrintf("HID opened: VID %04x PID %04x serial %s seq %d | if %d\n", nVendorId,
                    entry.usProductId, sWanted.c_str(), nInterfaceSelector, entry.nInterfaceNumber);
        // The first match decides: if it could not be opened, null is returned and later entries
        // are not tried.
        return pHandle;
    }
    return nullptr;
}
