#pragma once

// The radio library's one object. It blocks on the caller's thread and starts no thread of its
// own; Cancel, from any thread, ends every wait within 100 ms and refuses every later operation
// until Shutdown and a new Init.

#include "pylonradio/childprocess.h"
#include "pylonradio/gattattributerecord.h"
#include "pylonradio/protocol/linkpipes.h"
#include "pylonradio/protocol/vl2protocol.h"
#include "tandril/basestationwireless.h"

#include "os/packetsocket.h"

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pylonradio {

class CNordicDfu;
struct LinkVersion_t;

/// Part by part from the first; equal versions pass.
bool IsVersionAtLeast(const LinkVersion_t& actual, const LinkVersion_t& required);

class CHTCDezeDozuClient final : public IBaseStationWireless {
public:
    /// The one client, made by the first call.
    static CHTCDezeDozuClient& Instance();
    ~CHTCDezeDozuClient();

    // Slots, in the interface's order.
    void SetListener(IBaseStationWirelessListener* pListener) override;
    void Cancel() override;
    int32_t Init(const std::string& sOptions) override;
    void Shutdown() override;
    BaseStationWirelessResult_t InstallDriver() override;
    BaseStationWirelessResult_t BS_Scan(const std::string& sNameFilter,
                                        const std::vector<std::string>& candidates, int nStopRule,
                                        int nTimeoutInSeconds,
                                        std::vector<BaseStationScanRecord>* pResults) override;
    BaseStationWirelessResult_t BS_ReadProperties(int nGeneration, const std::string& sAddress,
                                                  uint32_t unSerialNumber, uint32_t unPropertyMask,
                                                  bool bRefreshConnection,
                                                  Json::Value* pProperties) override;
    BaseStationWirelessResult_t BS1_PowerManagement(const std::string& sAddress,
                                                    uint32_t unSerialNumber,
                                                    EPowerState_t ePowerMode) override;
    BaseStationWirelessResult_t BS1_Identify(const std::string& sAddress,
                                             uint32_t unSerialNumber) override;
    BaseStationWirelessResult_t BS1_PerformDFU(const std::string& sAddress, uint32_t unSerialNumber,
                                               EBaseStationComponent_t eComponent,
                                               const std::string& sFirmwarePath) override;
    BaseStationWirelessResult_t BS2_SetPowerState(const std::string& sAddress,
                                                  EPowerState_t ePowerState) override;
    BaseStationWirelessResult_t BS2_SetSyncOnBeamChannel(const std::string& sAddress,
                                                         int nChannel) override;
    BaseStationWirelessResult_t BS2_Identify(const std::string& sAddress) override;
    BaseStationWirelessResult_t BS2_PerformDFU(const std::string& sAddress, int32_t nNonce,
                                               const std::string& sPackagePath,
                                               bool bRestart) override;

    // Logging, through the listener. Level 0 information, 1 detail, 2 warning, 3 error; a text
    // without its line end continues the line.
    void LogMessage(int nLevel, const char* pchFormat, ...) __attribute__((format(printf, 3, 4)));
    /// A firmware update's stage, to the listener when there is one.
    void ReportProgress(EDFUProgress_t eStage, int nValue, int nPercent);
    std::string GetLogPrefix() const { return m_sLogPrefix; }
    void SetLogPrefix(const std::string& sPrefix) { m_sLogPrefix = sPrefix; }
    /// The system's text for an error number, then " Error:" and the number.
    static std::string FormatSystemError(int nError);

    bool IsInitialized() const { return m_nInitialized.load() != 0; }
    bool IsCancelled() const { return m_nCancelled.load() != 0; }
    /// The result's category for a library code; the code goes to nDetail.
    static BaseStationWirelessResult_t MakeResult(int32_t nDezeDozuError);

    // The link program's supervision.
    void CheckLinkAndDriver();
    void QueryLinkStatus();
    void StopLink();
    void WriteLoggerConfig(bool bStarting);
    void PruneServiceLogs();

    // The sockets and the first-generation messages.
    bool InitLinkToService(const std::string& sWorkingFolder);
    std::optional<os::CPacketSocket> PipeInit(ELinkPipe ePipe);
    std::optional<os::CPacketSocket> WaitForPipeCreation(ELinkPipe ePipe, float flTimeoutSeconds);
    /// The bytes read, 0 on failure; a message longer than the buffer fails.
    size_t ReadPipeResponse(os::CPacketSocket& pipe, ELinkPipe ePipe, std::span<std::byte> buffer);
    /// The response's result, -1 when the exchange failed.
    int BS1_ProcessCommand(os::CPacketSocket& pipe, EBS1MessageType eType, uint32_t unSerialNumber);

    // The second-generation text protocol. Each returns an EDezeDozuError.
    int32_t VL2_Connect(const std::string& sTarget, int nAddressType, bool bExploreServices,
                        int nTimeoutInSeconds);
    int32_t VL2_Disconnect();
    int32_t VL2_DiscoverServices(uint16_t unUuid16, const std::string& sUuid128,
                                 std::vector<GattAttributeRecord>* pServices);
    int32_t VL2_DiscoverCharacteristics(uint16_t unFirstHandle, uint16_t unLastHandle,
                                        std::vector<GattAttributeRecord>* pCharacteristics);
    int32_t VL2_DiscoverDescriptors(uint16_t unFirstHandle, uint16_t unLastHandle,
                                    std::vector<GattAttributeRecord>* pDescriptors);
    int32_t VL2_Pair(int nNonce);
    int32_t VL2_Read(uint16_t unHandle, std::vector<uint8_t>* pValue);
    int32_t VL2_WriteWithResponse(uint16_t unHandle, std::span<const uint8_t> data,
                                  float flReplyWaitSeconds);
    int32_t VL2_WriteWithoutResponse(uint16_t unHandle, std::span<const uint8_t> data);
    int32_t VL2_SetCCCD(uint16_t unDescriptorHandle, bool bNotifications, bool bIndications);
    int32_t VL2_HandleNotificationResponse(uint16_t unHandle, std::vector<uint8_t>* pValue,
                                           float flWaitSeconds);
    void VL2_Reset();
    int32_t VL2_WriteCommand(const std::string& sCommand, int nLogLevel);
    size_t VL2_ReadResponse(std::string* pLine, float flWaitSeconds, bool bLogLine);
    int32_t VL2_HandleResponse(uint16_t unTag, std::vector<std::string>* pLines,
                               float flWaitSeconds);
    int32_t VL2_HandleScanResponse(uint16_t unTag, const std::vector<std::string>& candidates,
                                   int nStopRule, std::vector<BaseStationScanRecord>* pRecords,
                                   float flWaitSeconds);

    /// A first-generation station's firmware version, on a connection that is open already.
    int32_t ReadBS1FirmwareVersion(int* pVersion);

    /// The firmware version number of a station, cached for the process's life.
    std::optional<uint32_t> FindCachedFirmwareVersion(const std::string& sAddress) const;
    void CacheFirmwareVersion(const std::string& sAddress, uint32_t unVersion);

    /// The tag of the next command; 0 is the notifications' and is skipped.
    uint16_t NextCommandTag();
    /// Waits this long, or until Cancel; true when cancelled.
    bool SleepOnCancel(int nMilliseconds) const;

private:
    CHTCDezeDozuClient();
    void LogMessageV(int nLevel, const char* pchFormat, va_list arguments);
    /// The socket's other end is this user's, and the link program when this client started one.
    bool IsTrustedPeer(const os::CPacketSocket& socket) const;
    bool SendFirmwareUpgradeRequest(os::CPacketSocket& pipe, const std::string& sRequest);
    void CloseSecondGenerationPipes();
    /// Makes or drops the cancel event, under its lock.
    void ReplaceCancel(std::unique_ptr<os::CWaitCancel> pCancel);
    /// The tools folder's link program, its files and the installer that this system takes.
    void LocateLinkProgram();
    void StartLink();
    /// Opens the sockets to a link program that runs; stops it when that fails.
    void ConnectToLink();
    /// A link program that Init started and that has died since is started again as Init started
    /// it, a limited number of times from one Init. False when there is no link to work with.
    bool KeepLinkRunning();
    /// A link box with a current driver: only then is the link started, asked or stopped.
    bool IsLinkUsable() const;
    /// The driver log exists, and names the link box's address twice alike when it is that long.
    bool CheckDriverLog(const char* pchName);
    /// The checks that every second-generation operation makes first, logged under its name.
    bool CheckVl2Ready(const char* pchName);
    /// Sends a command and collects its reply; the reply's result.
    int32_t Exchange(const char* pchName, const std::string& sCommand, float flWaitSeconds,
                     std::vector<std::string>* pLines, int nLogLevel = 0);
    int32_t DiscoverAttributes(const char* pchName, EVl2Command eCommand, uint16_t unFirstHandle,
                               uint16_t unLastHandle, std::vector<GattAttributeRecord>* pRecords);
    /// Writes are detail inside a firmware update.
    int WriteLogLevel() const;

    // Station operations over an attribute connection.
    /// Connects and runs the operation's first discovery; a station that shows none of what
    /// was asked is connected to once more with its services explored. On success the
    /// connection stays open; on failure it is closed.
    int32_t ConnectAndDiscover(const std::string& sAddress, int nAddressType, int nTimeoutInSeconds,
                               const std::function<int32_t()>& discover);
    /// Writes a first-generation command and reads the station's reply, on an open connection.
    int32_t FirstGenerationCommand(std::span<const uint8_t> command, std::vector<uint8_t>* pReply);
    /// A whole first-generation exchange: connect, command, reply, disconnect.
    BaseStationWirelessResult_t FirstGenerationExchange(const std::string& sAddress,
                                                        std::span<const uint8_t> command);
    /// The characteristics of the first service of a discovery.
    int32_t DiscoverCharacteristicsOf(const std::vector<GattAttributeRecord>& services,
                                      std::vector<GattAttributeRecord>* pCharacteristics);
    /// A control service characteristic's handle, discovering the service first.
    int32_t FindControlCharacteristic(const std::vector<GattAttributeRecord>& services,
                                      std::string_view svUuid, uint16_t* pHandle);
    /// Connects to a second-generation station and finds one of its control characteristics;
    /// the connection stays open only on success.
    int32_t ConnectToControl(const std::string& sAddress, std::string_view svUuid,
                             uint16_t* pHandle);
    /// The station's firmware version number from its revision text; 0 when unreadable.
    int32_t ReadSecondGenerationVersion(const std::string& sAddress,
                                        const std::vector<GattAttributeRecord>& services,
                                        uint32_t* pVersion);
    /// The first byte of a characteristic; nothing when the read fails or is empty.
    std::optional<uint8_t> ReadFirstByte(uint16_t unHandle);
    /// Closes the connection and gives the result of the code that ended the operation.
    BaseStationWirelessResult_t DisconnectWith(int32_t nResult);

    /// Any thread may log, as Shutdown does while an operation runs: the line state is locked.
    std::mutex m_logMutex;
    bool m_bLineStart = true;
    std::string m_sLogPrefix;
    std::unique_ptr<CChildProcess> m_pLinkProcess;
    /// Made by InitLinkToService; every socket wait also wakes on it. Only this thread's sockets
    /// hold it, and they are closed before it goes; the lock keeps Cancel, from any thread, off
    /// one that is being replaced.
    std::unique_ptr<os::CWaitCancel> m_pCancel;
    std::mutex m_cancelMutex;
    std::optional<os::CPacketSocket> m_firstGenerationPipe;
    std::optional<os::CPacketSocket> m_sendPipe;
    std::optional<os::CPacketSocket> m_receivePipe;
    uint16_t m_unCommandTag = 0;

    std::string m_sProgramPath;
    std::string m_sWorkingFolder;
    std::string m_sStatusFilePath;
    std::string m_sDriverLogPath;
    std::string m_sDriverInstallerPath;
    std::string m_sDriverVersionFilePath;
    std::string m_sLogFolder;

    bool m_bNewerDriverApplies = false;
    bool m_bLinkBoxConnected = false;
    bool m_bDriverInstalled = false;
    bool m_bDriverOutdated = false;
    bool m_bCommunicationReady = false;
    ELinkStatus m_eLinkStatus = LinkStatus_None;
    /// From an Init that got the link going to Shutdown: a link program that dies is started again.
    bool m_bKeepLink = false;
    bool m_bRestartingLink = false;
    int m_nLinkRestarts = 0;

    IBaseStationWirelessListener* m_pListener = nullptr;
    std::atomic<int32_t> m_nCancelled{0};
    std::atomic<int32_t> m_nInitialized{0};
    /// Made by the first second-generation update and kept.
    std::unique_ptr<CNordicDfu> m_pSecureDfu;
    /// Address to version number; entries are added once and never changed.
    std::map<std::string, uint32_t> m_firmwareVersions;
};

} // namespace pylonradio
