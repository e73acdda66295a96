#pragma once

#include "tandril/applicationenums.h"
#include "tandril/distortion.h"
#include "vrcommon/sharedstate/trackingstate.h"
#include "vrcore/ipc/requests.h"

class IAppCoreHandler {
public:
    /// Called once for each loss, on the thread that noticed it, which holds the pipe's lock.
    virtual void OnServerConnectionLost() = 0;

protected:
    ~IAppCoreHandler() = default;
};

/// What a process tells the server about itself, and how it would have one started.
struct ServerConnectOptions_t {
    std::string sRuntimeRoot;
    vr::EVRApplicationType eType = vr::VRApplication_Other;
    std::string sStartupInfo; ///< JSON.

    // For a server that this process starts.
    bool bWaitForStatusPanel = false;
    bool bDisableWatchdogs = false;
    std::string sServerStartupInfo;
};

/// The process's one connection to the server. Between Init and Cleanup any thread may send;
/// threads take turns, and a broken pipe is connected again first. At other times sending fails.
///
///     if (auto response = connection.SendMessageAndWait<VRMsg_GetDriverInfo>({}))
///         Use(*response);
class CAppCore {
public:
    static constexpr uint32_t k_unRequestTimeoutMs = k_unClientRequestTimeoutMs;

    /// Finds the server or starts one, introduces the process and opens the tracking state.
    vr::EVRInitError Init(ServerConnectOptions_t options, IAppCoreHandler* pHandler);
    void Cleanup();

    /// True when the pipe is connected on return. It never starts a server.
    bool Reconnect();

    template <VRMsgType eType>
    std::optional<ResponseOf<eType>>
    SendMessageAndWait(const RequestOf<eType>& request,
                       uint32_t unTimeoutMs = k_unRequestTimeoutMs) {
        return SendRequest<eType>(GetConnectedPipe(), request, unTimeoutMs);
    }

    /// For a request without a response.
    template <VRMsgType eType>
    bool SendMessage(const RequestOf<eType>& request = {}) {
        return SendOneWay<eType>(GetConnectedPipe(), request);
    }

    /// False from a request that timed out until the server answers again. Meanwhile requests
    /// fail at once, so that no thread waits out one time-out after another.
    bool IsServerAnswering() { return m_pipe.IsPeerAnswering(); }

    /// The pipe after Reconnect, and as it is.
    CIPCPipe& GetConnectedPipe();
    CIPCPipe& GetPipe() { return m_pipe; }

    /// On failure every colour gets the point itself.
    bool ComputeDistortion(vr::EVREye eEye, float flU, float flV,
                           vr::DistortionCoordinates_t* pCoordinates);

    /// One request, for which the server takes up to 4,096 points.
    bool ComputeDistortionBatched(vr::EVREye eEye, vr::EVRDistortionChannel eChannel,
                                  bool bOutputNdc, uint32_t nNumCoordinates,
                                  const vr::DistortionCoordinate_t* pInput,
                                  vr::DistortionCoordinate_t* pOutput);

    /// Open between Init and Cleanup.
    const CSharedBlock<TrackingState_t>& GetTrackingState() const { return m_sharedState; }

    /// The store client's name for the user's language. Both are those of the first connect.
    const std::string& GetLanguage() const { return m_sLanguage; }
    std::optional<uint32_t> GetFirstEventIndex() const { return m_unFirstEventIndex; }

    /// What a later reconnect tells the server, once that has accepted a change of type.
    void SetApplicationType(vr::EVRApplicationType eType);

private:
    vr::EVRInitError StartServerAndConnect();
    vr::EVRInitError ConnectAndOpenState();
    vr::EVRInitError Connect(bool bReconnect);
    void AcceptConnectResponse(const CVRMsg_ConnectResponse& response, bool bReconnect);

    CIPCPipe m_pipe;
    CSharedBlock<TrackingState_t> m_sharedState;
    std::string m_sLanguage;
    std::optional<uint32_t> m_unFirstEventIndex;

    // Under the pipe's lock once Init has succeeded.
    ServerConnectOptions_t m_options;
    IAppCoreHandler* m_pHandler = nullptr;
    bool m_bInitialized = false;
    bool m_bLossReported = false;
};
