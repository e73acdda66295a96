/*
 * Keeps compositor frames in one fixed array while a setting allows it, and writes them out as
 * CSV. UpdateStateFromSettings adds RecordFrame to the frame listener or takes it off again, and
 * RecordFrame copies each frame behind the last one. Stopping leaves the array and its count
 * alone, so frames recorded after a restart follow the earlier ones and OnShutdown can still save
 * after it has stopped recording.
 */
#include "statuspanel/diagnostics/frametiming/timinghistory.h"

#include "statuspanel/diagnostics/frametiming/framelistener.h"
#include "statuspanel/diagnostics/frametiming/frametimingcsv.h"
#include "statuspanel/window/vrstatuscontroller.h"
#include "tandril/tandril_api.h"
#include "vrcore/log.h"
#include "vrcore/pathregistry.h"

#include <QDir>

#include <cstdio>
#include <cstring>
#include <new>

using namespace vr;

// The first call also connects the settings signal and applies the current settings, so it can
// already start the recording.
CVRTimingHistory* CVRTimingHistory::Instance() {
    static CVRTimingHistory* s_pHistory = [] {
        auto* pHistory = new CVRTimingHistory;
        QObject::connect(CQVRStatusController::Instance(),
                         &CQVRStatusController::SIG_VREvent_PerfSectionSettingChanged, pHistory,
                         &CVRTimingHistory::UpdateStateFromSettings);
        pHistory->UpdateStateFromSettings();
        return pHistory;
    }();
    return s_pHistory;
}

CVRTimingHistory::CVRTimingHistory() = default;

void CVRTimingHistory::UpdateStateFromSettings() {
    IVRSettings* pSettings = VRSettings();
    if (!pSettings)
        return;
    const bool bAllowed = pSettings->GetBool("perfcheck", "allowTimingStore");
    if (bAllowed && !m_bStoring) {
        // The array is allocated only when storing is first allowed, then reused. If the
        // allocation fails, m_bStoring stays false and the next settings change tries again.
        if (!m_pRecords)
            m_pRecords.reset(new (std::nothrow) FrameTiming_t[k_unCapacity]);
        if (m_pRecords) {
            CQVRFrameListener::Instance()->AddListener(&CVRTimingHistory::RecordFrame);
            m_bStoring = true;
        }
    } else if (!bAllowed && m_bStoring) {
        StopRecording();
    }
    m_bSaveOnExit = pSettings->GetBool("perfcheck", "saveTimingsOnExit");
}

void CVRTimingHistory::RecordFrame(const FrameTiming_t& frame) {
    CVRTimingHistory* pHistory = Instance();
    // Once the array is full, further frames are dropped, so it holds the earliest frames, not the
    // latest.
    if (!pHistory->m_pRecords || pHistory->m_unRecordCount >= k_unCapacity)
        return;
    std::memcpy(&pHistory->m_pRecords[pHistory->m_unRecordCount++], &frame, sizeof(frame));
}

bool CVRTimingHistory::StopRecording() {
    if (!m_bStoring)
        return false;
    CQVRFrameListener::Instance()->RemoveListener(&CVRTimingHistory::RecordFrame);
    m_bStoring = false;
    return true;
}

std::string CVRTimingHistory::CsvPathFor(const QString& sName) {
    const QString sFile = sName.isEmpty() ? QStringLiteral("frametimings") : sName;
    // An absolute name is used unchanged, without ".csv" being added.
    if (!sName.isEmpty() && QDir::isAbsolutePath(sName))
        return sName.toStdString();
    // Falls back to the current directory when the registry gives no log folder.
    std::string sFolder;
    if (!PathRegistry_GetPaths(nullptr, nullptr, &sFolder) || sFolder.empty())
        sFolder = ".";
    return sFolder + "/" + sFile.toStdString() + ".csv";
}

bool CVRTimingHistory::SaveToCsv(std::span<const FrameTiming_t> frames, const QString& sName,
                                 const FrameTimingSystemInfo_t& system) {
    if (frames.empty()) {
        LogInfo("No Frame Timing data available\n");
        return false;
    }
    const std::string sFileName =
        (sName.isEmpty() ? QStringLiteral("frametimings") : sName).toStdString();
    const std::string sPath = CsvPathFor(sName);
    std::FILE* pFile = std::fopen(sPath.c_str(), "w");
    if (!pFile) {
        LogInfo("Could not open %s for writing\n", sFileName.c_str());
        return false;
    }
    LogInfo("Hoping to write frame timing info to %s (%d samples)\n", sFileName.c_str(),
            static_cast<int>(frames.size()));
    const bool bWritten = WriteFrameTimingCsv(pFile, frames, system);
    // fclose comes first in the condition so that the file is closed even after a failed write.
    // Its result counts too, because buffered data may only reach the disk, and fail, at that
    // point.
    if (std::fclose(pFile) != 0 || !bWritten) {
        LogWithLevel(LogLevel_Error, "Could not write all of %s\n", sFileName.c_str());
        return false;
    }
    return true;
}

bool CVRTimingHistory::SaveFrames(const QString& sName) {
    // Without any records this is an empty span, which SaveToCsv logs and answers with false.
    return SaveToCsv(std::span(m_pRecords.get(), m_unRecordCount), sName,
                     ReadFrameTimingSystemInfo());
}

void CVRTimingHistory::OnShutdown() {
    StopRecording();
    if (m_bSaveOnExit)
        SaveFrames(QStringLiteral("VRFrames"));
}
