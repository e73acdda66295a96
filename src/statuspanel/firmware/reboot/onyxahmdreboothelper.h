#pragma once

#include "statuspanel/firmware/reboot/reboothelper.h"

#include <QStringList>

/// Restarts the system's own headset over HID: each hub whose board report names a known board
/// is sent the reboot report, and the attempt is over once every such hub has come back, or 15 s
/// after the reboot.
class CQOnyxaHmdRebootHelper : public CQRebootHelper::IHardwareRebootHelper {
public:
    ~CQOnyxaHmdRebootHelper() override;

    void StartReboot() override;
    void Reset() override;
    bool Poll() override;
    int GetPollInterval() override { return 1000; }
    QString GetErrorText() override { return {}; }
    QString GetStatusText() override { return {}; }

    /// Feature report 5: the board id is a 32-bit little-endian value at byte 40 of its data.
    static constexpr uint8_t k_unBoardReportId = 5;
    static constexpr size_t k_unBoardReportBytes = 52;
    static constexpr size_t k_unBoardIdOffset = 40;
    /// Feature report 0x16 with 01 00 00 00 restarts the headset.
    static constexpr uint8_t k_unRebootReportId = 0x16;

private:
    /// The serials of the hubs sent to reboot, until they show again.
    QStringList m_rebooting;
    /// Seconds on the monotonic clock; 0 for none.
    double m_dRebootTime = 0;
};
