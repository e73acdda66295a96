/*
 * Serves version 1 of the overlay views, whose callers know a view by its overlay, on top of the
 * latest interface, which wants the whole view record back. Acquiring keeps that record in
 * g_views, and releasing takes it out again and hands it on. g_mutex guards the map but is not
 * held during the interface calls.
 */
#include "appcore/adapters/conversions/overlayview.h"

#include "appcore/adapters/latest.h"

#include <map>
#include <mutex>

namespace vr::adapters {

namespace {

std::mutex g_mutex;
/// The latest view acquired of each overlay, since version 1 releases one by its overlay.
std::map<VROverlayHandle_t, OverlayView_t> g_views;

} // namespace

EVROverlayError AcquireOverlayView_001(VROverlayHandle_t ulOverlay, OverlayView_001_t* pView,
                                       uint32_t unViewSize) {
    // The size must match exactly; a larger record is refused as well.
    if (!pView || unViewSize != sizeof(*pView))
        return VROverlayError_InvalidParameter;
    const NativeDevice_t device{};
    OverlayView_t view{};
    if (const EVROverlayError eError =
            Latest<IVROverlayView>().AcquireOverlayView(ulOverlay, &device, &view, sizeof(view)))
        return eError;
    *pView = {view.texture.pHandle, 0, view.bounds, view.texture.eColorSpace};
    const std::lock_guard lock(g_mutex);
    g_views[ulOverlay] = view;
    return VROverlayError_None;
}

EVROverlayError ReleaseOverlayView_001(VROverlayHandle_t ulOverlay) {
    std::unique_lock lock(g_mutex);
    // Extracting removes the entry, so a second release of the same overlay gets InvalidParameter.
    auto entry = g_views.extract(ulOverlay);
    lock.unlock();
    return entry ? Latest<IVROverlayView>().ReleaseOverlayView(&entry.mapped())
                 : VROverlayError_InvalidParameter;
}

} // namespace vr::adapters
