#pragma once

#include "tandril/overlay.h"
#include "tandril/overlayview.h"
#include "tandril/tandril_api.h"
#include "vrcore/thread.h"

#include <thread>

namespace support {

/// Looks at an overlay as the dashboard's page does while it shows it: a view of its texture,
/// taken again and again, so that the compositor counts the overlay as visible.
class CDashboardViewer {
public:
    explicit CDashboardViewer(vr::VROverlayHandle_t ulOverlay)
        : m_thread([this, ulOverlay] {
              const vr::NativeDevice_t device{nullptr, vr::TextureType_DXGISharedHandle};
              // A page draws ten times a second.
              do {
                  vr::OverlayView_t view{};
                  if (vr::VROverlayView()->AcquireOverlayView(
                          ulOverlay, &device, &view, sizeof(view)) == vr::VROverlayError_None)
                      vr::VROverlayView()->ReleaseOverlayView(&view);
              } while (!m_stop.Wait(100));
          }) {}
    ~CDashboardViewer() {
        m_stop.Set();
        m_thread.join();
    }
    CDashboardViewer(const CDashboardViewer&) = delete;
    CDashboardViewer& operator=(const CDashboardViewer&) = delete;

private:
    CThreadEvent m_stop{true};
    std::thread m_thread;
};

} // namespace support
