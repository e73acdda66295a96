#pragma once

#include "tandril/internal/chaperoneserverdriver.h"
#include "vrcommon/chaperone/chaperonesetup.h"
#include "vrcommon/chaperone/chaperonestore.h"
#include "vrcommon/chaperone/driverplayarea.h"
#include "vrcommon/properties/eventposter.h"

#include <mutex>

class CConnectionThread;

/// Keeps the play area of the headset's current universe published (see chaperonepaths.h), and
/// stores what clients and drivers change. Any thread may call it. It reaches paths, properties
/// and settings through the interface context.
///
/// Where the driver brings a play area, the user's changes to it hold until the driver's own
/// changes.
class CVRChaperoneServer final : public vr::IVRChaperoneServerDriver, private IChaperoneSetupHost {
public:
    /// The poster is called with this object's lock held, and must not call back.
    void Init(const std::string& sConfigFolder, EventPoster postEvent);

    /// Follows the headset. For the main loop, and right after a headset has been activated.
    void RunFrame();

    /// Has a client's connection answer the play-area requests.
    void RegisterHandlers(CConnectionThread& connection);

    /// Ends the preview of a client that has gone.
    void OnClientDisconnected(uint32_t unPid);

    /// The setup interface for drivers.
    vr::IVRChaperoneSetup& GetSetup() { return m_setup; }

    /// Reads the files again and publishes what they hold, which ends a preview.
    void Reload();

    /// Moves an origin of the current universe. The walls stay where they are.
    void UpdateZeroPose(vr::ETrackingUniverseOrigin eOrigin,
                        const vr::HmdMatrix34_t& rawFromOrigin);

    /// Stores a universe given as JSON. False when it is none; not when the file cannot be saved.
    bool UpdateUniverse(const std::string& sJson);

    bool CreateUniverse(uint64_t ulUniverseId) override;
    bool RestoreUniverse(uint64_t ulUniverseId) override;
    bool TransformUniverse(uint64_t ulUniverseId, const vr::HmdMatrix34_t& oldFromNewRaw) override;
    bool DeleteUniverse(uint64_t ulUniverseId) override;

private:
    std::optional<bool> CommitUniverse(const std::string& sJson) override;
    void RequestReload() override { Reload(); }
    void PostGlobalEvent(const vr::VREvent_t& event) override;

    bool SwitchHeadsetTo(uint64_t ulUniverseId);

    // These need m_mutex.
    std::optional<CChaperoneUniverse> FindUniverse(uint64_t ulId);
    CChaperoneUniverse GetCurrentUniverse();
    void Publish();
    void PublishAndAnnounce();
    void Post(vr::EVREventType eType, const vr::VREventData_t& data = {});

    EventPoster m_postEvent;
    CChaperoneSetup m_setup{*this};

    std::mutex m_mutex;
    CChaperoneStore m_store;
    DriverPlayArea_t m_driver;
    Json::Value m_published; ///< The universe as last published, to tell whether it has changed.
};
