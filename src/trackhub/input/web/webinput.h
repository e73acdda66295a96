#pragma once

#include "trackhub/input/sharing/craftyardcallback.h"
#include "vrcommon/mailbox/vrmailbox.h"

#include <list>

class CVRInputServer;

/// The mailbox "web_input", through which a binding editor sees devices and bindings, and chooses
/// one. Each request is answered at its "returnAddress". For the main thread.
class CWebInput {
public:
    explicit CWebInput(CVRInputServer& server) : m_server(server) {}

    bool Init();
    void RunFrame();

private:
    class CPendingRequest;

    void OnGetState(const Json::Value& request);
    void OnGetActions(const Json::Value& request);
    void OnSelectConfig(const Json::Value& request);
    void OnQueryConfigs(const Json::Value& request);
    void OnSaveConfig(const Json::Value& request);
    void OnDeleteConfig(const Json::Value& request);

    /// The callback for a task whose end answers the request.
    CraftyardCallbackPtr Await(const Json::Value& request);

    CVRInputServer& m_server;
    CVRMailbox m_mailbox;
    std::list<std::shared_ptr<CPendingRequest>> m_pending;
};
