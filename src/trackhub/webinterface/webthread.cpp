#include "trackhub/webinterface/webthread.h"

#include "trackhub/webinterface/webcommon.h"
#include "trackhub/webinterface/webfiles.h"
#include "trackhub/webinterface/weblogqueue.h"
#include "vrcore/encoding.h"
#include "vrcore/json.h"
#include "vrcore/log.h"
#include "vrcore/paths.h"
#include "vrcore/strings.h"

#include <civetweb.h>

#include <utility>

namespace {

constexpr uint32_t k_unPassIntervalMs = 100;
/// Each WebSocket holds a worker while it is open, and so does each request until it is answered
/// or its time is up: one process holds CWebPeers::k_unMaxConnectionsPerProcess at most. Every
/// idle worker costs each new connection some time, so there are not many more.
constexpr const char* k_pchWorkers = "128";
/// Loopback carries a request at once: one that is not whole by then never will be. The server
/// holds the headers to this; the body is held to it by CWebBodyDeadlines.
constexpr const char* k_pchRequestTimeoutMs = "5000";
/// Pages of this server may be framed by pages of this server alone.
constexpr std::string_view k_svFrameHeaders =
    "Content-Security-Policy: frame-ancestors 'self'\r\nX-Frame-Options: SAMEORIGIN";
constexpr size_t k_unMaxBodySize = 1 << 20;
constexpr std::string_view k_svConsolePath = "/console";
constexpr std::string_view k_svStoreClientGreeting = "quarn_connect";

/// What the server logs while it starts, kept for the one line that says why it could not.
thread_local std::string t_sStartError;

int OnServerLog(const mg_connection*, const char* pchMessage) {
    if (t_sStartError.empty())
        t_sStartError = TrimString(EmptyIfNull(pchMessage));
    LogWithLevel(LogLevel_Detail, "[Web] %s\n", EmptyIfNull(pchMessage));
    return 1;
}

std::optional<std::string_view> GetHeader(const mg_connection* pConnection, const char* pchName) {
    const char* pchValue = mg_get_header(pConnection, pchName);
    if (!pchValue)
        return std::nullopt;
    return std::string_view(pchValue);
}

std::map<std::string, std::string> ParseQuery(const char* pchQuery) {
    std::map<std::string, std::string> query;
    for (const std::string& sPair : SplitString(EmptyIfNull(pchQuery), '&')) {
        const size_t unEquals = sPair.find('=');
        if (sPair.empty())
            continue;
        query[UrlDecodeEx(sPair.substr(0, unEquals), true)] =
            unEquals == std::string::npos ? "" : UrlDecodeEx(sPair.substr(unEquals + 1), true);
    }
    return query;
}

int SendResponse(mg_connection* pConnection, const WebResponse_t& response) {
    if (!response.sFile.empty()) {
        mg_send_mime_file(pConnection, response.sFile.c_str(),
                          response.sContentType.empty() ? nullptr : response.sContentType.c_str());
        return response.nStatus;
    }
    mg_response_header_start(pConnection, response.nStatus);
    mg_response_header_add(pConnection, "Content-Type", response.sContentType.c_str(), -1);
    mg_response_header_add(pConnection, "Cache-Control", "no-store", -1);
    mg_response_header_add_lines(pConnection, std::string(k_svFrameHeaders).c_str());
    mg_response_header_add(pConnection, "Content-Length",
                           std::to_string(response.sBody.size()).c_str(), -1);
    mg_response_header_send(pConnection);
    if (StringEqualsIgnoreCase(mg_get_request_info(pConnection)->request_method, "HEAD"))
        return response.nStatus;
    mg_write(pConnection, response.sBody.data(), response.sBody.size());
    return response.nStatus;
}

/// Written out whole, as the server would send only the body to a WebSocket handshake.
int SendForbidden(mg_connection* pConnection) {
    constexpr std::string_view k_svText = "Forbidden";
    mg_printf(pConnection,
              "HTTP/1.1 403 Forbidden\r\nContent-Type: text/plain\r\nContent-Length: %zu\r\n"
              "%s\r\nConnection: close\r\n\r\n%s",
              k_svText.size(), std::string(k_svFrameHeaders).c_str(), k_svText.data());
    return 403;
}

int SendError(mg_connection* pConnection, int nStatus, const char* pchText) {
    mg_send_http_error(pConnection, nStatus, "%s", pchText);
    return nStatus;
}

} // namespace

CWebThread::CWebThread(const WebServices_t& services, const CLocalizationManager& localization,
                       CWebLogQueue& logQueue, WebFolders_t folders)
    : m_services(services), m_logQueue(logQueue), m_folders(std::move(folders)),
      m_routes(services, localization), m_mailboxes(services.mailboxes),
      m_consoles(services.mailboxes, services.events), m_quarn(services.settings) {
    SetName("WebInterface");
    for (const std::string& sUrl : m_folders.headsetPageUrls) {
        if (const std::optional<std::string> sFile = FindFile(sUrl))
            m_headsetFolders.push_back(StripFilename(*sFile, '/') + "/");
    }
}

bool CWebThread::IsHeadsetPage(const std::string& sFile) const {
    return std::ranges::any_of(m_headsetFolders, [&](const std::string& sFolder) {
        return StringHasPrefixCaseSensitive(sFile, sFolder);
    });
}

CWebThread::~CWebThread() {
    Stop();
}

bool CWebThread::Start(uint16_t unPort, uint64_t ulSecret) {
    static std::once_flag s_libraryInit;
    std::call_once(s_libraryInit, [] { mg_init_library(MG_FEATURES_WEBSOCKET); });

    m_gate.emplace(unPort, ulSecret);
    m_peers.emplace(unPort);
    m_unPort = unPort;
    const std::string sPorts = "127.0.0.1:" + std::to_string(unPort);
    const std::string sFrameHeaders(k_svFrameHeaders);
    const char* options[] = {
        "listening_ports",
        sPorts.c_str(),
        "num_threads",
        k_pchWorkers,
        // A connection that finds the queue full waits a second for the kernel's next try: one
        // process's crowd must leave room for the others while it is turned away.
        "listen_backlog",
        "1024",
        "request_timeout_ms",
        k_pchRequestTimeoutMs,
        // The paths are decoded by the handlers, which see a NUL in them.
        "decode_url",
        "no",
        // On every answer of the server's own: files and errors; ours add them themselves.
        "additional_header",
        sFrameHeaders.c_str(),
        // Small frames go at once: Nagle's wait would meet the peer's delayed acknowledgement.
        "tcp_nodelay",
        "1",
        // A WebSocket stays open as long as its peer: a quiet page is no dead one.
        "websocket_timeout_ms",
        "86400000",
        nullptr,
    };
    mg_callbacks callbacks{};
    callbacks.init_connection = &CWebThread::OnConnectionStarted;
    callbacks.begin_request = &CWebThread::OnBeginRequest;
    callbacks.log_message = &OnServerLog;
    callbacks.http_error = &CWebThread::OnServerError;

    t_sStartError.clear();
    m_pContext = mg_start(&callbacks, this, options);
    if (!m_pContext) {
        LogWithLevel(LogLevel_Error,
                     "The web interface cannot listen on %s (%s); the system goes on without it\n",
                     sPorts.c_str(), t_sStartError.c_str());
        return false;
    }
    mg_set_request_handler(m_pContext, "/", &CWebThread::OnRequest, this);
    mg_set_websocket_handler(m_pContext, "/", &CWebThread::OnWebSocketConnect,
                             &CWebThread::OnWebSocketReady, &CWebThread::OnWebSocketData,
                             &CWebThread::OnWebSocketClose, this);
    m_bStopping = false;
    if (!CThread::Start()) {
        mg_stop(std::exchange(m_pContext, nullptr));
        return false;
    }
    LogInfo("The web interface listens on http://%s\n", sPorts.c_str());
    return true;
}

void CWebThread::Stop() {
    if (!m_pContext)
        return;
    // A peer that answers the close ends its connection at once; the server's threads would
    // otherwise notice the stop only at their next look, seconds later.
    {
        const std::scoped_lock lock(m_socketMutex);
        for (const auto& [pConnection, pSocket] : m_sockets)
            pSocket->SendClose();
    }
    // No frame comes after this, and every connection's close has been handled.
    mg_stop(std::exchange(m_pContext, nullptr));
    m_bStopping = true;
    Wake();
    Join();
    m_mailboxes.Clear();
    m_consoles.Clear();
}

int CWebThread::Run() {
    if (!m_quarn.Init())
        LogWithLevel(LogLevel_Error, "The store client's mailbox could not be registered\n");
    while (!m_bStopping) {
        m_wake.Wait(k_unPassIntervalMs);
        m_bodyDeadlines.CutOverdue([this](const std::string& sAddress, uint16_t unPort) {
            return m_peers->EndReading(sAddress, unPort);
        });
        m_consoles.Deliver(m_logQueue.TakeAll());
        m_quarn.RunPass();
    }
    m_quarn.Shutdown();
    return 0;
}

int CWebThread::OnConnectionStarted(const mg_connection* pConnection, void** /*ppData*/) {
    static_cast<CWebThread*>(mg_get_user_data(mg_get_context(pConnection)))->m_peers->Refresh();
    return 0;
}

WebGateVerdict_t CWebThread::CheckGate(const mg_connection* pConnection) {
    const mg_request_info* pInfo = mg_get_request_info(pConnection);
    const WebPeer_t peer =
        m_peers->Find(pInfo->remote_addr, static_cast<uint16_t>(pInfo->remote_port));
    switch (peer.eVerdict) {
    case WebPeer_t::EVerdict::Admitted:
        break;
    case WebPeer_t::EVerdict::OtherUser:
        return {EWebAccess::Refused,
                "the peer belongs to another user (" + std::to_string(peer.unUid) + ")"};
    case WebPeer_t::EVerdict::TooManyConnections:
        return {EWebAccess::Refused, "its process holds too many connections"};
    case WebPeer_t::EVerdict::Unknown:
        return {EWebAccess::Refused, "the peer's user is not known"};
    }
    return m_gate->Check({.host = GetHeader(pConnection, "Host"),
                          .origin = GetHeader(pConnection, "Origin"),
                          .secret = GetHeader(pConnection, "x-lumetra-secret")});
}

int CWebThread::OnBeginRequest(mg_connection* pConnection) {
    auto& self = *static_cast<CWebThread*>(mg_get_user_data(mg_get_context(pConnection)));
    const WebGateVerdict_t verdict = self.CheckGate(pConnection);
    const mg_request_info* pInfo = mg_get_request_info(pConnection);
    if (verdict.eAccess == EWebAccess::Refused) {
        self.m_refusals.Log(pInfo->request_method, EmptyIfNull(pInfo->local_uri), verdict.sRule);
        return SendForbidden(pConnection);
    }
    // Before any route, file or WebSocket is looked for: none has a control character in its
    // name, and a NUL would end the path early wherever it is passed on as C text.
    if (HoldsControlCharacter(UrlDecodeEx(EmptyIfNull(pInfo->local_uri), false))) {
        self.m_refusals.Log(pInfo->request_method, EmptyIfNull(pInfo->local_uri),
                            "the path holds a control character");
        return SendError(pConnection, 400, "Bad Request");
    }
    return 0;
}

int CWebThread::OnServerError(mg_connection* pConnection, int nStatus, const char* pchMessage) {
    // A request that the server refuses before it has read a request line never reaches the
    // handlers, which log their own refusals.
    const mg_request_info* pInfo = mg_get_request_info(pConnection);
    if (pInfo && pInfo->request_method && *pInfo->request_method)
        return 1;
    auto& self = *static_cast<CWebThread*>(mg_get_user_data(mg_get_context(pConnection)));
    self.m_refusals.LogUnread(nStatus, EmptyIfNull(pchMessage));
    return 1;
}

std::optional<std::string> CWebThread::ReadBody(mg_connection* pConnection) {
    const mg_request_info* pInfo = mg_get_request_info(pConnection);
    const CWebBodyDeadlines::CWatch watch(m_bodyDeadlines, EmptyIfNull(pInfo->remote_addr),
                                          static_cast<uint16_t>(pInfo->remote_port));
    std::string sBody;
    char buffer[8192];
    for (int nRead; (nRead = mg_read(pConnection, buffer, sizeof(buffer))) > 0;) {
        sBody.append(buffer, static_cast<size_t>(nRead));
        if (sBody.size() > k_unMaxBodySize)
            break;
    }
    if (watch.WasCut())
        return std::nullopt;
    return sBody;
}

int CWebThread::OnRequest(mg_connection* pConnection, void* pThis) {
    return static_cast<CWebThread*>(pThis)->HandleRequest(pConnection);
}

int CWebThread::HandleRequest(mg_connection* pConnection) {
    const mg_request_info* pInfo = mg_get_request_info(pConnection);
    // Decoded here, not by the server: a path with a control character, which a NUL is, has
    // been refused before it came this far.
    const std::string sPath = UrlDecodeEx(EmptyIfNull(pInfo->local_uri), false);
    const EWebAccess eAccess = CheckGate(pConnection).eAccess;
    const std::string_view svPath = sPath;
    const auto [svFirst, svRest] = SplitWebPath(svPath);

    if (svFirst == "api") {
        std::optional<std::string> sBody = ReadBody(pConnection);
        if (!sBody) {
            m_refusals.Log(pInfo->request_method, EmptyIfNull(pInfo->local_uri),
                           "the body was not whole in time");
            return SendError(pConnection, 408, "Request Timeout");
        }
        const WebRequest_t request{.sMethod = pInfo->request_method,
                                   .sPath = std::string(svRest),
                                   .query = ParseQuery(pInfo->query_string),
                                   .sBody = *std::move(sBody),
                                   .eAccess = eAccess};
        const std::optional<WebResponse_t> response = m_routes.Answer(request);
        if (!response)
            return SendError(pConnection, 404, "Not Found");
        if (!response->sRefusal.empty())
            m_refusals.Log(pInfo->request_method, EmptyIfNull(pInfo->local_uri),
                           response->sRefusal);
        return SendResponse(pConnection, *response);
    }

    const std::string sMethod = pInfo->request_method;
    if (sMethod != "GET" && sMethod != "HEAD")
        return SendError(pConnection, 405, "Method Not Allowed");
    const std::optional<std::string> sFile = FindFile(svPath);
    if (!sFile)
        return SendError(pConnection, 404, "Not Found");
    if (eAccess != EWebAccess::Privileged && IsHeadsetPage(*sFile)) {
        m_refusals.Log(sMethod, EmptyIfNull(pInfo->local_uri), "a headset page needs the secret");
        return SendForbidden(pConnection);
    }
    mg_send_mime_file(pConnection, sFile->c_str(), nullptr);
    return 200;
}

std::optional<std::string> CWebThread::FindFile(std::string_view svPath) const {
    const auto [svFirst, svRest] = SplitWebPath(svPath);
    if (svFirst == "system")
        return FindWebFile(m_folders.sResources, svRest);
    if (const auto driver = m_folders.driverResources.find(std::string(svFirst));
        driver != m_folders.driverResources.end())
        return FindWebFile(driver->second, svRest);
    if (auto sFile = FindWebFile(m_folders.sPages, svPath))
        return sFile;
    if (m_folders.getExternalRoots) {
        for (const std::string& sRoot : m_folders.getExternalRoots()) {
            if (auto sFile = FindWebFile(sRoot, svPath))
                return sFile;
        }
    }
    return std::nullopt;
}

int CWebThread::OnWebSocketConnect(const mg_connection* pConnection, void* pThis) {
    // The gate has refused the handshake already when it must be; this is for a server whose
    // gate would not run before the upgrade.
    return static_cast<CWebThread*>(pThis)->CheckGate(pConnection).eAccess == EWebAccess::Refused;
}

void CWebThread::OnWebSocketReady(mg_connection* pConnection, void* pThis) {
    auto& self = *static_cast<CWebThread*>(pThis);
    const bool bConsole =
        EmptyIfNull(mg_get_request_info(pConnection)->local_uri) == k_svConsolePath;
    WebSocketPtr pSocket;
    {
        const std::scoped_lock lock(self.m_socketMutex);
        pSocket = std::make_shared<CWebSocket>(pConnection, self.m_ulNextSocketId++,
                                               bConsole ? EWebSocketKind::Console
                                                        : EWebSocketKind::General);
        self.m_sockets[pConnection] = pSocket;
    }
    if (bConsole)
        self.m_consoles.OnOpened(pSocket);
}

WebSocketPtr CWebThread::FindSocket(const mg_connection* pConnection) const {
    const std::scoped_lock lock(m_socketMutex);
    const auto found = m_sockets.find(pConnection);
    return found != m_sockets.end() ? found->second : nullptr;
}

int CWebThread::OnWebSocketData(mg_connection* pConnection, int nFlags, char* pData, size_t unSize,
                                void* pThis) {
    auto& self = *static_cast<CWebThread*>(pThis);
    const WebSocketPtr pSocket = self.FindSocket(pConnection);
    if (!pSocket)
        return 0;
    switch (nFlags & 0x0f) {
    case MG_WEBSOCKET_OPCODE_TEXT:
        self.OnWebSocketText(pSocket, std::string_view(pData, unSize));
        return 1;
    case MG_WEBSOCKET_OPCODE_BINARY:
        if (self.m_quarn.IsStoreClient(pSocket->GetId())) {
            self.m_quarn.OnFrame({reinterpret_cast<const uint8_t*>(pData), unSize});
            self.Wake();
        }
        return 1;
    case MG_WEBSOCKET_OPCODE_CONNECTION_CLOSE:
        return 0;
    default:
        return 1;
    }
}

void CWebThread::OnWebSocketText(const WebSocketPtr& pSocket, std::string_view svText) {
    if (pSocket->GetKind() == EWebSocketKind::Console)
        return m_consoles.OnLine(pSocket, svText);
    if (svText == k_svStoreClientGreeting) {
        m_quarn.OnAnnounced(pSocket);
        return Wake();
    }
    if (m_quarn.IsStoreClient(pSocket->GetId()))
        return; // The store client's text frames mean nothing here.
    Json::Value request;
    if (Json_ParseString(svText, request, nullptr) != JsonResult_Ok || !request.isObject()) {
        Json::Value answer;
        answer["type"] = "unknown_request";
        answer["error"] = "not a JSON object";
        SendJsonFrame(*pSocket, answer);
        return;
    }
    m_mailboxes.OnRequest(pSocket, request);
}

void CWebThread::OnWebSocketClose(const mg_connection* pConnection, void* pThis) {
    auto& self = *static_cast<CWebThread*>(pThis);
    WebSocketPtr pSocket;
    {
        const std::scoped_lock lock(self.m_socketMutex);
        auto found = self.m_sockets.extract(pConnection);
        if (!found)
            return;
        pSocket = std::move(found.mapped());
    }
    pSocket->MarkClosed();
    self.m_mailboxes.OnClosed(pSocket->GetId());
    self.m_consoles.OnClosed(pSocket->GetId());
    self.m_quarn.OnClosed(pSocket->GetId());
}
