#pragma once

#include "tandril/handles.h"
#include "tandril/properties.h"
#include "webshell/renderer/jsvalue.h"

#include <array>
#include <cstdint>
#include <map>
#include <unordered_map>
#include <utility>
#include <vector>

/// What a page's callback is told about. The numbers cross into the pages' own code.
enum ECallbackType : int32_t {
    ECallbackType_Unused = 0,
    ECallbackType_Ipd = 1,
    ECallbackType_OverlayState = 2,
    ECallbackType_KeyboardInfoChanged = 3,
    ECallbackType_KeyboardRequest = 4,
    ECallbackType_ProgressIndicator = 5,
    ECallbackType_VolumeChanged = 6,
    ECallbackType_SceneApplicationStateChanged = 7,
    ECallbackType_WindowEvent = 8,
    ECallbackType_Device = 9,
    ECallbackType_BatteryStateChanged = 10,
    ECallbackType_DeviceRoleChanged = 11,
    ECallbackType_AudioDeviceChanged = 12,
    ECallbackType_DisplayModeNotSupported = 13,
    ECallbackType_BindingSubscriptionChanged = 14,
    ECallbackType_TrackingSpaceChanged = 15,
    ECallbackType_RoomViewChanged = 16,
    ECallbackType_LinkStreamStatus = 17,
    ECallbackType_ChaperoneStatus = 18,
    ECallbackType_EyeTrackingServerStatus = 19,
    ECallbackType_OverlayThumbnailsChanged = 20,
    ECallbackType_PathPropertyChanged = 21,
    ECallbackType_ChaperoneChanged = 22,
    ECallbackType_MutualQuarnCapabilitiesChanged = 23,
    ECallbackType_AllOverlayInfo = 24,
    ECallbackType_TrackingRecordingChanged = 25,
    ECallbackType_TrackingRecordingPathChanged = 26,
    ECallbackType_RoomViewStreamChanged = 27,
    ECallbackType_FirmwareStateChanged = 28,
    ECallbackType_GamepadFocusChanged = 29,
    ECallbackType_Reserved30 = 30,
    ECallbackType_HmdCameraStateChanged = 31,
};
inline constexpr int32_t k_nCallbackTypeCount = 32;

/// A page's function, called in the context where it was registered, on the object the
/// registering method was called on.
struct CallbackRegistration_t {
    js::CContextRef context;
    js::CProtectedValue thisObject;
    js::CProtectedValue function;
    /// The path handle of a path-property watch, the request of a keyboard callback, else 0.
    uint64_t unOptionalUserData = 0;
};

/// The registered page callbacks of this web process, per type, in the order they came.
class CCallbackRegistry {
public:
    /// Ids count from 1 for the whole process, across types, and are never reused.
    int32_t Register(ECallbackType eType, CallbackRegistration_t registration);
    /// An id that is gone already is ignored.
    void Remove(ECallbackType eType, int32_t nId);
    void RemoveForContext(JSGlobalContextRef ctx);

    bool HasRegistrations(ECallbackType eType) const { return !Map(eType).empty(); }
    /// The ids of a type in order; the registrations themselves may go while callbacks run.
    std::vector<int32_t> GetIds(ECallbackType eType) const;
    const CallbackRegistration_t* Find(ECallbackType eType, int32_t nId) const;

    /// An "unregister" from a page acts at the end of the next frame, so a callback that removes
    /// itself while it runs is not cut off mid-frame.
    void QueueUnregistration(ECallbackType eType, int32_t nId) {
        m_pending.emplace_back(eType, nId);
    }
    /// True when there was one.
    bool ApplyPendingUnregistrations();

    /// A path-property watch: the value of the path's property, read with this type tag.
    void AddPathWatch(vr::PathHandle_t ulPath, int32_t nId, vr::PropertyTypeTag unTag);
    std::vector<std::pair<int32_t, vr::PropertyTypeTag>>
    GetPathWatches(vr::PathHandle_t ulPath) const;

private:
    using Map_t = std::map<int32_t, CallbackRegistration_t>;
    Map_t& Map(ECallbackType eType) { return m_maps.at(static_cast<size_t>(eType)); }
    const Map_t& Map(ECallbackType eType) const { return m_maps.at(static_cast<size_t>(eType)); }
    void RemovePathWatch(int32_t nId);

    std::array<Map_t, k_nCallbackTypeCount> m_maps;
    int32_t m_nLastId = 0;
    std::vector<std::pair<ECallbackType, int32_t>> m_pending;
    /// Per path handle, sorted by registration id.
    std::unordered_map<vr::PathHandle_t, std::vector<std::pair<int32_t, vr::PropertyTypeTag>>>
        m_pathWatches;
};
