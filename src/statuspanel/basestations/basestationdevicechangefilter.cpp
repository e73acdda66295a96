/*
 * Watches udev for USB devices that are plugged in or removed and reports each batch of events as
 * one SIG_DeviceChanged. The constructor builds a chain of context, monitor and notifier and stops
 * at the first step that fails; the later pointers then stay null and no signal comes.
 */
#include "statuspanel/basestations/basestationdevicechangefilter.h"

#include <QSocketNotifier>

#include <libudev.h>

CQBaseStationAbstractNativeEventFilter::CQBaseStationAbstractNativeEventFilter() {
    m_pUdev = udev_new();
    if (m_pUdev)
        m_pMonitor = udev_monitor_new_from_netlink(m_pUdev, "udev");
    if (!m_pMonitor)
        return;
    udev_monitor_filter_add_match_subsystem_devtype(m_pMonitor, "usb", "usb_device");
    if (udev_monitor_enable_receiving(m_pMonitor) < 0)
        return;
    m_pNotifier = new QSocketNotifier(udev_monitor_get_fd(m_pMonitor), QSocketNotifier::Read, this);
    connect(m_pNotifier, &QSocketNotifier::activated, this,
            &CQBaseStationAbstractNativeEventFilter::OnMonitorReadable);
}

CQBaseStationAbstractNativeEventFilter::~CQBaseStationAbstractNativeEventFilter() {
    // The notifier goes before the monitor, whose file descriptor it watches.
    delete m_pNotifier;
    if (m_pMonitor)
        udev_monitor_unref(m_pMonitor);
    if (m_pUdev)
        udev_unref(m_pUdev);
}

bool CQBaseStationAbstractNativeEventFilter::nativeEventFilter(const QByteArray&, void*, qintptr*) {
    return false;
}

void CQBaseStationAbstractNativeEventFilter::OnMonitorReadable() {
    bool bChanged = false;
    // Drains the queue until it gives null; each device received is a reference that must be
    // released here.
    while (udev_device* pDevice = udev_monitor_receive_device(m_pMonitor)) {
        const char* pchAction = udev_device_get_action(pDevice);
        if (pchAction &&
            (std::string_view(pchAction) == "add" || std::string_view(pchAction) == "remove"))
            bChanged = true;
        udev_device_unref(pDevice);
    }
    if (bChanged)
        emit SIG_DeviceChanged();
}
