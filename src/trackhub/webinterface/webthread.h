#pragma once

#include "trackhub/webinterface/webbodydeadlines.h"
#include "trackhub/webinterface/webconsoles.h"
#include "trackhub/webinterface/webgate.h"
#include "trackhub/webinterface/webpeers.h"
#include "trackhub/webinterface/webquarn.h"
#include "trackhub/webinterface/webrefusals.h"
#include "trackhub/webinterface/webroutes.h"
#include "trackhub/webinterface/websocketmailboxes.h"
#include "vrcore/thread.h"

#include <atomic>
#include <functional>
#include <map>
#include <set>

struct mg_connection;
struct mg_context;
class CWebLogQueue;

/// Where the web interface finds its files.
struct WebFolders_t {
    std::string sPages;                                 ///< resources/web
    std::string sResources;                             ///< the runtime's resources, "/system"
    std::map<std::string, std::string> driverResources; ///< by driver name, "/<driver>"
    /// Pages that the web helper shows in the headset: their folders are for it alone, as only it
    /// has the secret.
    std::vector<std::string> headsetPageUrls;
    std::function<std::vector<std::string>()> getExternalRoots;
};

/// The HTTP and WebSocket server on the loopback address, with the thread that runs its passes.
/// The server's own worker threads answer requests and take WebSocket frames; each pass of this
/// thread, at least every 100 ms and at once when woken, sends the console lines and the store
/// client's messages.
class CWebThread final : private CThread {
public:
    static constexpr uint16_t k_unDefaultPort = 27062;

    CWebThread(const WebServices_t& services, const CLocalizationManager& localization,
               CWebLogQueue& logQueue, WebFolders_t folders);
    ~CWebThread() override;

    /// False when the port cannot be had: that is logged, and the rest of the system works.
    bool Start(uint16_t unPort, uint64_t ulSecret);
    void Stop();

    uint16_t GetPort() const { return m_unPort; }

    /// Has the next pass come at once.
    void Wake() { m_wake.Set(); }

private:
    int Run() override;

    static int OnConnectionStarted(const mg_connection* pConnection, void** ppData);
    static int OnBeginRequest(mg_connection* pConnection);
    static int OnServerError(mg_connection* pConnection, int nStatus, const char* pchMessage);
    static int OnRequest(mg_connection* pConnection, void* pThis);
    static int OnWebSocketConnect(const mg_connection* pConnection, void* pThis);
    static void OnWebSocketReady(mg_connection* pConnection, void* pThis);
    static int OnWebSocketData(mg_connection* pConnection, int nFlags, char* pData, size_t unSize,
                               void* pThis);
    static void OnWebSocketClose(const mg_connection* pConnection, void* pThis);

    WebGateVerdict_t CheckGate(const mg_connection* pConnection);
    int HandleRequest(mg_connection* pConnection);
    /// Nothing when it was not whole in time.
    std::optional<std::string> ReadBody(mg_connection* pConnection);
    std::optional<std::string> FindFile(std::string_view svPath) const;
    bool IsHeadsetPage(const std::string& sFile) const;
    void OnWebSocketText(const WebSocketPtr& pSocket, std::string_view svText);
    WebSocketPtr FindSocket(const mg_connection* pConnection) const;

    const WebServices_t& m_services;
    CWebLogQueue& m_logQueue;
    const WebFolders_t m_folders;
    std::vector<std::string> m_headsetFolders; ///< Resolved, each with its final '/'.
    CWebRoutes m_routes;
    CWebSocketMailboxes m_mailboxes;
    CWebConsoles m_consoles;
    CWebQuarn m_quarn;

    std::optional<CWebGate> m_gate;
    std::optional<CWebPeers> m_peers;
    CWebRefusals m_refusals;
    CWebBodyDeadlines m_bodyDeadlines;
    uint16_t m_unPort = 0;
    mg_context* m_pContext = nullptr;
    std::atomic<bool> m_bStopping = false;
    CThreadEvent m_wake;

    mutable std::mutex m_socketMutex;
    std::map<const mg_connection*, WebSocketPtr> m_sockets;
    uint64_t m_ulNextSocketId = 1;
};
