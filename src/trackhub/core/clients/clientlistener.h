#pragma once

#include "tandril/initerror.h"
#include "trackhub/core/clients/appcorecontext.h"

/// For the members of the server that follow its clients. Calls come from connection threads, in
/// the order in which the listeners were added, and a listener may use the client list.
class IClientListener {
public:
    /// A client has introduced itself, and is not in the list yet. The place to settle its app key.
    virtual void OnClientIdentified(CAppCoreContext& /*client*/) {}

    /// The client wants to become the scene application, by its connect or by a change of type.
    /// Anything but 0 refuses it; VRInitError_Init_Retry makes it ask again.
    virtual vr::EVRInitError CheckApplicationStart(CAppCoreContext& /*client*/) {
        return vr::VRInitError_None;
    }

    /// It is in the list and has its property container; its answer goes out afterwards.
    virtual void OnClientConnected(const ClientPtr& /*pClient*/) {}
    virtual void OnClientTypeChanged(const ClientPtr& /*pClient*/,
                                     vr::EVRApplicationType /*ePrevious*/) {}

    /// On the thread that changed the key.
    virtual void OnClientAppKeyChanged(const ClientPtr& /*pClient*/) {}

    /// Once for each OnClientConnected. It has left the list, and still has its container.
    virtual void OnClientDisconnected(const ClientPtr& /*pClient*/) {}

protected:
    ~IClientListener() = default;
};
