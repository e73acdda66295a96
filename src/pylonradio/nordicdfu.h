#pragma once

// The second-generation firmware update: the station is rebooted into its bootloader, the
// package's init packet and image go to it as objects of at most the size the bootloader
// allows, each checked by its CRC before it is executed, and the station is then looked for
// under its own address. A transfer that broke off goes on from the last object that the
// bootloader holds intact. Runs on the caller's thread; Cancel ends the wait that is pending.

#include "pylonradio/buttonless.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace pylonradio {

class CHTCDezeDozuClient;

/// One file of the package, held in memory.
struct DfuPackageEntry {
    /// Empty when read; "manifest", "dat_file" or "bin_file" once named.
    std::string sKey;
    /// As stored in the archive, folders included.
    std::string sFileName;
    std::vector<uint8_t> data;
};

class CNordicDfu {
public:
    /// The step numbers appear in the failure line, so they stay as they are.
    enum EState : int {
        State_Idle = 0,
        State_Start = 1,
        State_EnteringBootloader = 2,
        State_BootloaderEntered = 3,
        State_Connecting = 4,
        State_Connected = 5,
        State_Discovering = 6,
        State_EnablingNotifications = 8,
        State_ReadyToSelect = 9,
        State_AwaitSelect = 10,
        State_HandleSelect = 11,
        State_Selected = 12,
        State_AwaitCreate = 13,
        State_HandleCreate = 14,
        State_Created = 15,
        State_Sending = 16,
        State_AwaitCrc = 17,
        State_HandleCrc = 18,
        State_CrcReceived = 19,
        State_NeedsPowerCycle = 20,
        State_Failed = 21,
        State_ObjectSent = 22,
        State_ObjectVerified = 23,
        State_AwaitExecute = 24,
        State_HandleExecute = 25,
        State_Executed = 26,
        State_ObjectTypeDone = 999,
    };

    explicit CNordicDfu(CHTCDezeDozuClient& client) : m_client(client), m_buttonless(client) {}

    /// A DezeDozuError. nNonce is -1 when the station already runs its bootloader.
    int32_t PerformDFU(const std::string& sAddress, int nNonce, const std::string& sPackagePath,
                       bool bRestart);
    void Reset();

    // The package (a zip archive with "manifest.json", the init packet and the image).
    bool LoadPackage(const std::string& sPackagePath);
    bool ReadZip(const std::string& sPackagePath);
    /// The first entry with the key; the outputs are cleared first.
    bool FindEntry(const std::string& sKey, std::string* pFileName,
                   std::span<const uint8_t>* pData) const;
    /// Names the first entry of that file name.
    bool SetEntryKey(const std::string& sKey, const std::string& sFileName);
    static std::string EntryKeyForObject(int nObjectType);

    /// The most that a package's files may hold together, whatever the archive declares.
    static constexpr uint32_t k_unLargestEntryBytes = 16u << 20;

private:
    // The steps, each a DezeDozuError.
    int32_t DiscoverDfuService();
    int32_t SelectObject(int nObjectType);
    int32_t HandleControlPointResponse(std::span<const uint8_t> response);
    int32_t CreateNextObject(bool bAfterExecute);
    int32_t SendObjectData();
    /// One pass of the step loop on the current state.
    int32_t RunStep();
    int32_t AwaitControlPointResponse();
    int32_t WriteControlPoint(std::span<const uint8_t> request);
    /// The step loop, until the image is in, a step fails or the deadline passes.
    int32_t Transfer();
    int32_t FindBaseAfterDfu();
    void ReportProgress(int nStage, int nValue, int nPercent);
    void RenewDeadline();
    const DfuPackageEntry* CurrentEntry() const;
    void LogProgress(const DfuPackageEntry& entry);

    CHTCDezeDozuClient& m_client;
    CButtonlessDfu m_buttonless;
    int m_nState = State_Idle;
    int m_nExtendedError = 0;
    bool m_bRestart = false;
    /// The caller's, for the bootloader entry's pairing.
    int m_nNonce = -1;
    bool m_bTransferred = false;
    int m_nProgress = 0;
    std::string m_sAddress;
    uint16_t m_unControlPointHandle = 0;
    uint16_t m_unPacketHandle = 0;
    uint16_t m_unControlPointCccdHandle = 0;
    std::vector<uint8_t> m_packetBuffer;
    int m_nObjectType = 0;
    uint32_t m_unObjectSize = 0;
    int m_nCreateAttempts = 0;
    uint32_t m_unObjectStart = 0;
    uint32_t m_unTransferOffset = 0;
    uint32_t m_unMaximumObjectSize = 0;
    uint32_t m_unReportedOffset = 0;
    uint32_t m_unReportedCrc = 0;
    std::vector<DfuPackageEntry> m_entries;
    /// Seconds on the monotonic clock.
    double m_flDeadline = 0;
    double m_flTransferStart = 0;
};

} // namespace pylonradio
