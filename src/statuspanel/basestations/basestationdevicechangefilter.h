#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>

#include <memory>

class QSocketNotifier;
struct udev;
struct udev_monitor;

/// Tells, while a base station takes new firmware, that a USB device came or went: a station
/// that restarts on its cable shows so. The changes come from the kernel's device monitor; the
/// native events of the windowing system carry none here, and none of them is consumed.
class CQBaseStationAbstractNativeEventFilter : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT

public:
    CQBaseStationAbstractNativeEventFilter();
    ~CQBaseStationAbstractNativeEventFilter() override;

    bool nativeEventFilter(const QByteArray& eventType, void* pMessage, qintptr* pResult) override;

signals:
    void SIG_DeviceChanged();

private:
    void OnMonitorReadable();

    udev* m_pUdev = nullptr;
    udev_monitor* m_pMonitor = nullptr;
    QSocketNotifier* m_pNotifier = nullptr;
};
