#pragma once

#include "trackhub/input/sharing/bindingfileoption.h"

#include <memory>

enum ESelectBindingReason : int32_t {
    SelectBindingReason_UserChoice = 0,
    SelectBindingReason_BindingOutOfDate = 1,
};

/// One binding that the user can choose. A file has no time, owner or playtime.
struct BindingQueryResult_t {
    std::string sUrl;
    std::string sName;
    std::string sDescription;
    std::string sControllerType; ///< Only files have one.
    uint32_t unUpdateTime = 0;
    CraftyardSaveType eSaveType = CraftyardSaveType_Unknown;
    uint32_t unActionManifestVersion = 0;
    uint64_t ulOwner = 0;
    uint64_t ulSecondsPlayed = 0;
    uint64_t ulSecondsPlayedInPeriod = 0;
    bool bOwned = false;
};

/// Hears how a task ended, on the store worker's thread.
class IVRInputCraftyardCallback {
public:
    virtual void OnSelectConfigComplete(const BindingFileOption_t& binding,
                                        ESelectBindingReason eReason, bool bSuccess) = 0;
    /// On the thread that saves, before any upload.
    virtual void OnPendingFileSaved(const std::string& /*sPath*/, const BindingFileOption_t&) {}
    virtual void OnUploadComplete(const std::string& /*sItemUrl*/, bool /*bSuccess*/) {}
    virtual void OnQueryResults(const std::vector<BindingQueryResult_t>&, bool /*bSuccess*/) {}
    virtual void OnDeleteComplete(const std::string& /*sUrl*/, bool /*bSuccess*/) {}

protected:
    ~IVRInputCraftyardCallback() = default;
};

/// A task may outlast whoever asked for it, and then reports to nobody.
using CraftyardCallbackPtr = std::weak_ptr<IVRInputCraftyardCallback>;
