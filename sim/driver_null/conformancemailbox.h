#pragma once

#include "driver_null/simulatedcontroller.h"
#include "vrcommon/mailbox/vrmailbox.h"

/// Lets an OpenXR application play the user, through XR_EXT_conformance_automation. Whichever
/// interaction profile it has in mind, its paths move the like parts of the simulated controllers.
/// Lives within a CMailboxContext.
class CConformanceMailbox {
public:
    CConformanceMailbox(const vr::DriverServices_t& services, CSimulatedController& left,
                        CSimulatedController& right);
    ~CConformanceMailbox();

    void PumpMessages() { m_mailbox.PumpMessages(); }

private:
    /// Returns an XrResult.
    using Handler = std::function<int(const Json::Value& request)>;
    using HandHandler = int(CSimulatedController& controller, const Json::Value& request);

    void Handle(const std::string& sType, Handler handler);
    void HandleForHand(const std::string& sType, HandHandler* pfnHandler);

    CSimulatedController& m_left;
    CSimulatedController& m_right;
    CVRMailbox m_mailbox;
};
