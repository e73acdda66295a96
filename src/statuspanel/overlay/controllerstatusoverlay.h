#pragma once

#include "tandril/handles.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class CQVROverlayBridge;
class QFrame;
class QLabel;

/// The clock and the battery on the small status display of one tracked device, such as the
/// display on top of a controller: two labels that the overlay bridge renders into an overlay
/// fixed to the device. GUI thread only.
class CQVRControllerStatusOverlay : public QObject {
    Q_OBJECT

public:
    explicit CQVRControllerStatusOverlay(vr::TrackedDeviceIndex_t unDevice);
    ~CQVRControllerStatusOverlay() override;

    /// Makes the overlay; false when the bridge cannot, with the reason in the log.
    bool Initialize();

    vr::TrackedDeviceIndex_t GetTrackedDeviceIndex() const { return m_unDevice; }
    vr::VROverlayHandle_t GetOverlayHandle() const;
    QString GetTimeText() const;
    QString GetBatteryText() const;

    /// The overlay key of a device's status display, one per device index.
    static std::string OverlayKey(vr::TrackedDeviceIndex_t unDevice);

public slots:
    /// Fills in the time and the battery, and places the overlay on the device's status display
    /// and shows it, while the device tells where that display is.
    void OnUpdateContents();

private:
    const vr::TrackedDeviceIndex_t m_unDevice;
    QPointer<QFrame> m_pDisplay; ///< Parentless; once in the bridge's scene, the scene owns it.
    QLabel* m_pTimeLabel = nullptr;
    QLabel* m_pBatteryLabel = nullptr;
    std::unique_ptr<CQVROverlayBridge> m_pBridge;
};
