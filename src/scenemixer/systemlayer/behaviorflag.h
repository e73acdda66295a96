#pragma once

#include "tandril/internal/scenemixersysteminternal.h"
#include "vrcommon/context/interfacecontext.h"

#include <optional>
#include <utility>

/// One of the system's behaviour flags, for the one thread that decides it again and again.
class CBehaviorFlag {
public:
    explicit CBehaviorFlag(vr::ESystemBehaviorFlag eFlag) : m_eFlag(eFlag) {}

    /// Returns whether that changed the flag. Repeating a value takes no lock while the flags
    /// hold it: another process may have written them over, and the server have written back
    /// what they held a while before, which this puts right.
    bool Set(bool bOn) {
        vr::ISceneMixerSystemInternal* pSystem = vr_internal::SceneMixerSystemInternal();
        if (std::exchange(m_bOn, bOn) == bOn && pSystem->HasSystemBehaviorFlag(m_eFlag) == bOn)
            return false;
        return pSystem->AddOrRemoveSystemBehaviorFlag(m_eFlag, bOn);
    }

private:
    vr::ESystemBehaviorFlag m_eFlag;
    std::optional<bool> m_bOn; ///< At first it is whatever an earlier compositor left.
};
