/*
 * Writes and reads single values under the root path container. Each writer keeps one static
 * handle for its path and passes it, with the value's address, size and type tag, to a shared
 * one-entry batch write; the pose reader issues its own one-entry batch read. A handle is looked
 * up on first use and again when a different paths interface is passed. With a null interface the
 * writers report success without writing, and the reader returns false.
 */
#include "tethra/driver_tethra/session/trllinkpaths.h"

#include "os/clock.h"
#include "tandril/containerhandles.h"

#include <atomic>
#include <cstring>
#include <mutex>

namespace {

/// A path's handle, looked up once for the paths interface that serves this process.
class CPathHandle {
public:
    explicit CPathHandle(const char* pchPath) : m_pchPath(pchPath) {}

    vr::PathHandle_t Get(vr::IVRPaths& paths) {
        const std::scoped_lock lock(m_mutex);
        // The cached handle is tied to the interface it came from, so another interface pointer
        // forces a new lookup. The handle is made invalid first, so that the old one is not kept
        // if the lookup stores nothing.
        if (m_pPaths != &paths) {
            m_ulHandle = vr::k_ulInvalidPathHandle;
            paths.StringToHandle(&m_ulHandle, m_pchPath);
            m_pPaths = &paths;
        }
        return m_ulHandle;
    }

private:
    const char* m_pchPath;
    std::mutex m_mutex;
    vr::IVRPaths* m_pPaths = nullptr;
    vr::PathHandle_t m_ulHandle = vr::k_ulInvalidPathHandle;
};

vr::ETrackedPropertyError WriteOne(vr::IVRPaths* pPaths, CPathHandle& handle, const void* pValue,
                                   uint32_t unSize, vr::PropertyTypeTag unTag) {
    // A missing interface counts as success, so that callers which log errors stay silent when
    // there is nothing to write to.
    if (!pPaths)
        return vr::TrackedProp_Success;
    vr::PathBatchWrite_t write{.ulPath = handle.Get(*pPaths),
                               .eWriteType = vr::PropertyWrite_Set,
                               .eSetError = vr::TrackedProp_Success,
                               .pBuffer = pValue,
                               .unBufferSize = unSize,
                               .unTag = unTag,
                               .eError = vr::TrackedProp_Success,
                               .pchPath = nullptr,
                               .bNotify = false};
    const vr::ETrackedPropertyError eError =
        pPaths->WritePathBatch(vr::k_ulRootPathContainer, &write, 1);
    return eError != vr::TrackedProp_Success ? eError : write.eError;
}

} // namespace

vr::ETrackedPropertyError SetIsLinkEnvironment(vr::IVRPaths* pPaths, int32_t nValue) {
    static CPathHandle s_handle("/is_link_environment");
    return WriteOne(pPaths, s_handle, &nValue, sizeof(nValue), vr::k_unInt32PropertyTag);
}

vr::ETrackedPropertyError SetClientWillHandleDashboardState(vr::IVRPaths* pPaths, bool bValue) {
    static CPathHandle s_handle("/client_will_handle_dashboard_state");
    return WriteOne(pPaths, s_handle, &bValue, sizeof(bValue), vr::k_unBoolPropertyTag);
}

vr::ETrackedPropertyError StampLinkStreamPacketTime(vr::IVRPaths* pPaths) {
    static CPathHandle s_handle("/link_stream_packet_time");
    // The counter is read before the handle is fetched, so that a first lookup or a wait for its
    // lock does not shift the stamp.
    const auto ulTicks = static_cast<uint64_t>(os::GetTicks());
    return WriteOne(pPaths, s_handle, &ulTicks, sizeof(ulTicks), vr::k_unUint64PropertyTag);
}

vr::ETrackedPropertyError SetLinkStreamShownPresentTime(vr::IVRPaths* pPaths, uint64_t ulTicks) {
    static CPathHandle s_handle("/link_stream_shown_present_time");
    return WriteOne(pPaths, s_handle, &ulTicks, sizeof(ulTicks), vr::k_unUint64PropertyTag);
}

bool GetDashboardHeadPoseFromStanding(vr::IVRPaths* pPaths, vr::HmdMatrix34_t& pose) {
    static CPathHandle s_handle("/dashboard_head_pose_from_standing");
    // Set before any check, so that a caller who ignores the result still gets a valid transform.
    pose = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}};
    if (!pPaths)
        return false;
    // Read into a local, so that a failed or wrongly typed read cannot leave partial data in the
    // caller's pose.
    vr::HmdMatrix34_t value{};
    vr::PathBatchRead_t read{.ulPath = s_handle.Get(*pPaths),
                             .pBuffer = &value,
                             .unBufferSize = sizeof(value),
                             .unTag = {},
                             .unRequiredSize = 0,
                             .eError = vr::TrackedProp_Success,
                             .pchPath = nullptr};
    if (pPaths->ReadPathBatch(vr::k_ulRootPathContainer, &read, 1) != vr::TrackedProp_Success ||
        read.eError != vr::TrackedProp_Success || read.unTag != vr::k_unHmdMatrix34PropertyTag)
        return false;
    pose = value;
    return true;
}
