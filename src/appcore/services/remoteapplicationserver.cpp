#include "appcore/services/remoteapplicationserver.h"

#include "appcore/connection/appcore.h"
#include "vrcommon/applications/applicationserver.h"

namespace {

class CRemoteApplicationServer final : public IApplicationServer {
public:
    explicit CRemoteApplicationServer(CAppCore& connection) : m_connection(connection) {}

#define X(Name)                                                                                    \
    VR_APPLICATION_REQUEST_SIGNATURE(Name) override {                                              \
        return m_connection.SendMessageAndWait<VRMsg_##Name>(request);                             \
    }
    VR_APPLICATION_REQUESTS(X)
    X(LaunchInternalProcess)
#undef X

private:
    CAppCore& m_connection;
};

} // namespace

IApplicationServer& GetRemoteApplicationServer(CAppCore& connection) {
    static CRemoteApplicationServer s_server(connection);
    return s_server;
}
