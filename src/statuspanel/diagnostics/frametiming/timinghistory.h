#pragma once

#include "statuspanel/diagnostics/frametiming/frametimingcsv.h"
#include "tandril/frametiming.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>
#include <span>
#include <string>

/// The frames of the run, up to a fixed count, kept for "VRFrames.csv": a 22-column header, one
/// row per frame in the C locale, then the system's description.
class CVRTimingHistory : public QObject {
    Q_OBJECT

public:
    /// Twenty minutes at 90 Hz.
    static constexpr uint32_t k_unCapacity = 108000;

    static CVRTimingHistory* Instance();

    static void RecordFrame(const vr::FrameTiming_t& frame);
    /// "<name>.csv" in the log folder, or exactly the path when the name is absolute; an empty
    /// name is "frametimings". True when written.
    bool SaveFrames(const QString& sName);
    /// Where SaveFrames writes for that name.
    static std::string CsvPathFor(const QString& sName);
    /// The frames and the machine's description as CSV under that name; false, with the reason
    /// logged, when there are no frames or the file cannot be written.
    static bool SaveToCsv(std::span<const vr::FrameTiming_t> frames, const QString& sName,
                          const FrameTimingSystemInfo_t& system);
    /// Stops storing, and saves when the settings ask for that.
    void OnShutdown();

public slots:
    void UpdateStateFromSettings();

private:
    CVRTimingHistory();
    bool StopRecording();

    std::unique_ptr<vr::FrameTiming_t[]> m_pRecords;
    uint32_t m_unRecordCount = 0;
    bool m_bStoring = false;
    bool m_bSaveOnExit = false;
};
