#pragma once

#include "trackhub/input/sharing/bindingfileoption.h"

#include <memory>

enum ESelectBindingReason : int32_t {
    SelectBindingReason_UserChoice = 0,
    SelectBindingReason_BindingOutOfDate = 1,
};

/// Hears how a task ended, on the store worker's thread.
class IVRInputCraftyardCallback {
public:
    virtual void OnSelectConfigComplete(const BindingFileOption_t& binding,
                                        ESelectBindingReason eReason, bool bSuccess) = 0;

protected:
    ~IVRInputCraftyardCallback() = default;
};

/// A task may outlast whoever asked for it, and then reports to nobody.
using CraftyardCallbackPtr = std::weak_ptr<IVRInputCraftyardCallback>;
