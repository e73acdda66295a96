#pragma once

#include "generated_proto/vr_compositor_messages.pb.h"
#include "support/ipc/pipeserver.h"
#include "tandril/errors.h"

namespace support {

/// Answers clients on the compositor's pipe and does nothing else, so that the test can play the
/// compositor's part in its blocks and events. The server must be running.
class CScriptedCompositor {
public:
    /// Without an answer, it hangs up on whoever connects.
    explicit CScriptedCompositor(
        std::optional<vr::ESceneMixerError> eAnswer = vr::SceneMixerError_None)
        : m_server(k_pchCompositorPipeName, [eAnswer](CConnectionThread& connection) {
              connection.RegisterHandler<VRMsg_CompositorConnect>(
                  [eAnswer](auto&, auto&, CVRMsg_CompositorConnectResponse& response) {
                      response.set_error(eAnswer.value_or(vr::SceneMixerError_None));
                      return eAnswer.has_value();
                  });
          }) {}

private:
    CPipeServer m_server;
};

} // namespace support
