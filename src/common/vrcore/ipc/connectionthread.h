#pragma once

#include "vrcore/ipc/messagehandlers.h"
#include "vrcore/thread.h"

#include <map>

/// The server that connections belong to.
class IConnectionManager {
public:
    /// True ends every connection.
    virtual bool IsShuttingDown() const = 0;

    /// Called once per connection, on its thread or on the one that forced it to disconnect.
    /// The CConnectionThread is destroyed afterwards, by another thread than its own.
    virtual void ConnectionClosed(const std::shared_ptr<IConnectionContext>& pContext) = 0;

    /// After each message that a handler has served, on the connection's thread.
    virtual void MessageServed() {}

protected:
    ~IConnectionManager() = default;
};

/// Serves one client: reads its messages and gives each to the handler of its type. Handlers are
/// registered before Start, and run at the same time as those of other connections.
class CConnectionThread : public CThread {
public:
    CConnectionThread(std::unique_ptr<CIPCPipe> pPipe, IConnectionManager& manager,
                      std::shared_ptr<IConnectionContext> pContext);

    /// Lets a running handler finish. A connection that was still open is reported closed, so do
    /// not hold a lock that ConnectionClosed takes.
    ~CConnectionThread() override;

    /// Refused when the type has a handler already.
    bool RegisterHandler(VRMsgType eType, std::unique_ptr<MessageHandler_t> pHandler);

    /// Registers a function of one of the forms that FunctionMessageHandler_t lists.
    template <VRMsgType eType, class Context = IConnectionContext, class Function>
    bool RegisterHandler(Function function) {
        using Handler = FunctionMessageHandler_t<eType, Context, Function>;
        return RegisterHandler(eType, std::make_unique<Handler>(std::move(function)));
    }

    /// Registers a member function of such a form:
    ///
    ///     connection.RegisterHandler<VRMsg_ChangeAppType>(*this, &CTrackHub::OnChangeAppType);
    template <VRMsgType eType, class Object, class Member, class Class>
    bool RegisterHandler(Object& object, Member Class::*pfnMember) {
        using Context = typename HandlerContextOf_t<Member>::Type;
        return RegisterHandler<eType, Context>(std::bind_front(pfnMember, &object));
    }

    /// Reports the connection closed at once, on the calling thread, and serves no more messages.
    void ForceDisconnect();

    /// Whether the manager has been told, or is being told, that the connection is closed.
    bool IsDisconnected() const { return m_bReportedClosed; }

    CIPCPipe& GetPipe() const { return *m_pPipe; }
    const std::shared_ptr<IConnectionContext>& GetContext() const { return m_pContext; }

private:
    int Run() override;
    bool Dispatch(const IPCMessageHeader_t& header);
    void RequestStop();
    void ReportClosed(const char* pchHow);

    const std::unique_ptr<CIPCPipe> m_pPipe;
    IConnectionManager& m_manager;
    const std::shared_ptr<IConnectionContext> m_pContext;
    std::map<VRMsgType, std::unique_ptr<MessageHandler_t>> m_handlers;

    std::atomic<bool> m_bStop = false;
    std::atomic<bool> m_bDispatching = false;
    std::atomic<bool> m_bReportedClosed = false;
};
