#include "appcore/core/scenesession.h"

#include "appcore/connection/applicationtypes.h"
#include "os/thread.h"
#include "vrcore/log.h"

#include <utility>

namespace {

/// The compositor's own: as much as a niceness may favour.
constexpr int k_nSceneSessionNiceness = -20;

} // namespace

void CSceneSessionFavour::Follow(vr::EVRApplicationType eType) {
    if (IsTypeAmong(eType, {vr::VRApplication_Scene, vr::VRApplication_OpenXRScene}))
        Favour();
    else
        Withdraw();
}

void CSceneSessionFavour::Withdraw() {
    if (m_nOwnNiceness)
        static_cast<void>(os::FavourOwnSession(*std::exchange(m_nOwnNiceness, std::nullopt)));
}

void CSceneSessionFavour::Favour() {
    if (m_nOwnNiceness)
        return;
    const os::CResult<int> nOwn = os::GetOwnSessionNiceness();
    const os::CStatus favoured =
        nOwn ? os::FavourOwnSession(k_nSceneSessionNiceness) : os::CStatus(nOwn.Error());
    if (!favoured) {
        LogInfo("The scene application works in a session level with the machine's others: %s\n",
                favoured.Error().Code() == ESRCH ? "the process leads no session of its own"
                                                 : favoured.Error().Text().c_str());
        return;
    }
    m_nOwnNiceness = *nOwn;
    LogInfo("The scene application works in a session favoured over the machine's others "
            "(niceness %d)\n",
            k_nSceneSessionNiceness);
}
