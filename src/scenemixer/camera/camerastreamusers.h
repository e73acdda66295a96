#pragma once

#include "scenemixer/context/mixercontext.h"

#include <cstdint>
#include <vector>

/// Who keeps the camera streaming. The compositor's users are always listed; a client is listed
/// while it holds the stream, and its entry is reused after it lets go. The caller locks.
class CCameraStreamUsers {
public:
    CCameraStreamUsers();

    bool IsListed(uint64_t ulUser) const;
    bool IsActive(uint64_t ulUser) const;
    bool IsAnyActive() const;
    bool IsAnyClientActive() const;

    /// Lists a client, or marks a listed user active.
    void Activate(uint64_t ulUser);
    /// A client's entry is freed. Returns whether the user was active.
    bool Deactivate(uint64_t ulUser);

private:
    struct User_t {
        uint64_t ulId; ///< 0 for a free client entry.
        bool bActive;
        bool bClient;
    };

    User_t* Find(uint64_t ulUser);
    const User_t* Find(uint64_t ulUser) const;

    std::vector<User_t> m_users;
};
