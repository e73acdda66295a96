#pragma once

#include "tandril/handles.h"
#include "tandril/properties.h"

#include <QObject>

#include <map>
#include <memory>

class CQVRControllerStatusOverlay;
class QTimer;

/// One status display overlay for each connected controller that tells where its status display
/// is, kept up to date once a second and whenever one of the properties it shows changes; a
/// controller that goes, or whose display can no longer be found, takes its overlay with it.
/// GUI thread only.
class CQVRControllerStatusOverlays : public QObject {
    Q_OBJECT

public:
    static constexpr int k_nRefreshIntervalMs = 1000;

    CQVRControllerStatusOverlays();
    ~CQVRControllerStatusOverlays() override;

    /// The overlay of that device, or null.
    const CQVRControllerStatusOverlay* Find(vr::TrackedDeviceIndex_t unDevice) const;
    size_t GetCount() const { return m_overlays.size(); }

public slots:
    /// Makes the overlays that are missing, drops those whose device went and updates the rest.
    void OnRefresh();
    void OnPropertyChanged(vr::TrackedDeviceIndex_t unDevice, vr::ETrackedDeviceProperty eProperty);
    /// The runtime is going: its overlays go with it.
    void OnRuntimeQuit();

private:
    std::map<vr::TrackedDeviceIndex_t, std::unique_ptr<CQVRControllerStatusOverlay>> m_overlays;
    QTimer* m_pRefreshTimer = nullptr;
};
