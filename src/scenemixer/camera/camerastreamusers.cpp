/*
 * Keeps track of who wants the camera stream. The constructor lists the built-in users, whose
 * entries stay for good; other ids become clients on Activate and lose their entry on Deactivate.
 * An id of 0 marks a free entry, which is why lookups refuse it.
 */
#include "scenemixer/camera/camerastreamusers.h"

#include <algorithm>

CCameraStreamUsers::CCameraStreamUsers()
    : m_users{{CameraStreamUser_PictureInPicture, false, false},
              {CameraStreamUser_RoomView, false, false},
              {CameraStreamUser_IOBuffers, false, false},
              {CameraStreamUser_VideoCaptureQuads, false, false}} {}

CCameraStreamUsers::User_t* CCameraStreamUsers::Find(uint64_t ulUser) {
    const auto user = std::ranges::find(m_users, ulUser, &User_t::ulId);
    // Without the test for 0, a freed entry would pass for a user.
    return ulUser != 0 && user != m_users.end() ? &*user : nullptr;
}

const CCameraStreamUsers::User_t* CCameraStreamUsers::Find(uint64_t ulUser) const {
    return const_cast<CCameraStreamUsers*>(this)->Find(ulUser);
}

bool CCameraStreamUsers::IsListed(uint64_t ulUser) const {
    return Find(ulUser) != nullptr;
}

bool CCameraStreamUsers::IsActive(uint64_t ulUser) const {
    const User_t* pUser = Find(ulUser);
    return pUser && pUser->bActive;
}

bool CCameraStreamUsers::IsAnyActive() const {
    return std::ranges::any_of(m_users, &User_t::bActive);
}

bool CCameraStreamUsers::IsAnyClientActive() const {
    return std::ranges::any_of(m_users,
                               [](const User_t& user) { return user.bClient && user.bActive; });
}

void CCameraStreamUsers::Activate(uint64_t ulUser) {
    if (ulUser == 0)
        return;
    if (User_t* pUser = Find(ulUser)) {
        pUser->bActive = true;
        return;
    }
    // Reuses a freed entry before the list grows.
    const auto free = std::ranges::find(m_users, uint64_t{0}, &User_t::ulId);
    if (free != m_users.end())
        *free = {ulUser, true, true};
    else
        m_users.push_back({ulUser, true, true});
}

// Returns whether the user was active, so false for an unknown id or a second call.
bool CCameraStreamUsers::Deactivate(uint64_t ulUser) {
    User_t* pUser = Find(ulUser);
    if (!pUser)
        return false;
    // Read before the entry is overwritten.
    const bool bWasActive = pUser->bActive;
    *pUser = pUser->bClient ? User_t{0, false, true} : User_t{ulUser, false, false};
    return bWasActive;
}
