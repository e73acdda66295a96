#pragma once

#include "statuspanel/kit/vrwizard.h"

#include <QTimer>

#include <functional>

/// Walks the user through calibrating the trackpad of one controller: a start page, a progress
/// page while the status app's own "calibratetrackpad" command runs, and an end page, or a failure
/// page when that command could not be handed out.
class CQCalibrateControllerWizard : public CQVRWizard {
    Q_OBJECT
public:
    /// Hands a URL to the desktop, which gives it back to the status app as a second start; true
    /// when it could.
    using UrlOpener_t = std::function<bool(const QString&)>;

    explicit CQCalibrateControllerWizard(int nDeviceIndex, QWidget* pParent = nullptr,
                                         UrlOpener_t openUrl = {});

public slots:
    void OnDoCalibration();
    void OnGotoEndState();

private:
    int m_nDeviceIndex;
    UrlOpener_t m_openUrl;
    QTimer m_endTimer;
};
