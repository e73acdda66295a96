#include "statuspanel/diagnostics/frametiming/frametimingcsv.h"

#include "statuspanel/system/systeminformation.h"
#include "vrcore/log.h"
#include "vrcore/systeminfo.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <cstring>

using vr::FrameTiming_t;

namespace {

enum EColumnType { Column_U32, Column_F64, Column_F32 };

struct CsvColumn_t {
    const char* pchName;
    size_t unOffset;
    EColumnType eType;
};

#define VR_CSV_COLUMN(name, field, type)                                                           \
    CsvColumn_t {                                                                                  \
        name, offsetof(FrameTiming_t, field), type                                                 \
    }

constexpr std::array k_columns = {
    VR_CSV_COLUMN("FrameIndex", unFrameIndex, Column_U32),
    VR_CSV_COLUMN("NumFramePresents", unNumFramePresents, Column_U32),
    VR_CSV_COLUMN("NumMisPresented", unNumMisPresented, Column_U32),
    VR_CSV_COLUMN("NumDroppedFrames", unNumDroppedFrames, Column_U32),
    VR_CSV_COLUMN("ReprojectionFlags", unReprojectionFlags, Column_U32),
    VR_CSV_COLUMN("SystemTimeInSeconds", flSystemTimeInSeconds, Column_F64),
    VR_CSV_COLUMN("PreSubmitGpuMs", flPreSubmitGpuMs, Column_F32),
    VR_CSV_COLUMN("PostSubmitGpuMs", flPostSubmitGpuMs, Column_F32),
    VR_CSV_COLUMN("TotalRenderGpuMs", flTotalRenderGpuMs, Column_F32),
    VR_CSV_COLUMN("CompositorRenderGpuMs", flCompositorRenderGpuMs, Column_F32),
    VR_CSV_COLUMN("CompositorRenderCpuMs", flCompositorRenderCpuMs, Column_F32),
    VR_CSV_COLUMN("CompositorIdleCpuMs", flCompositorIdleCpuMs, Column_F32),
    VR_CSV_COLUMN("ClientFrameIntervalMs", flClientFrameIntervalMs, Column_F32),
    VR_CSV_COLUMN("PresentCallCpuMs", flPresentCallCpuMs, Column_F32),
    VR_CSV_COLUMN("WaitForPresentCpuMs", flWaitForPresentCpuMs, Column_F32),
    VR_CSV_COLUMN("SubmitFrameMs", flSubmitFrameMs, Column_F32),
    VR_CSV_COLUMN("WaitGetPosesCalledMs", flWaitGetPosesCalledMs, Column_F32),
    VR_CSV_COLUMN("NewPosesReadyMs", flNewPosesReadyMs, Column_F32),
    VR_CSV_COLUMN("NewFrameReadyMs", flNewFrameReadyMs, Column_F32),
    VR_CSV_COLUMN("CompositorUpdateStartMs", flCompositorUpdateStartMs, Column_F32),
    VR_CSV_COLUMN("CompositorUpdateEndMs", flCompositorUpdateEndMs, Column_F32),
    VR_CSV_COLUMN("CompositorRenderStartMs", flCompositorRenderStartMs, Column_F32),
};
static_assert(k_columns.size() == 22);

#undef VR_CSV_COLUMN

/// The lines of the machine's description have one field more than a frame's row.
constexpr const char* k_pchTrailingFields = ",,,,,,,,,,,,,,,";

template <typename Value>
Value ReadField(const FrameTiming_t& frame, size_t unOffset) {
    Value value;
    std::memcpy(&value, reinterpret_cast<const char*>(&frame) + unOffset, sizeof(value));
    return value;
}

/// Appends the value as printf's "%u", "%lf" or "%f" would in the C locale.
char* WriteField(char* pchOut, char* pchEnd, const FrameTiming_t& frame,
                 const CsvColumn_t& column) {
    switch (column.eType) {
    case Column_U32:
        return std::to_chars(pchOut, pchEnd, ReadField<uint32_t>(frame, column.unOffset)).ptr;
    case Column_F64:
        return std::to_chars(pchOut, pchEnd, ReadField<double>(frame, column.unOffset),
                             std::chars_format::fixed, 6)
            .ptr;
    case Column_F32:
        return std::to_chars(pchOut, pchEnd, ReadField<float>(frame, column.unOffset),
                             std::chars_format::fixed, 6)
            .ptr;
    }
    return pchOut;
}

/// One field of text: a comma or line break would start another field or row.
std::string AsField(std::string sText) {
    for (char& ch : sText) {
        if (ch == ',' || ch == '\n' || ch == '\r')
            ch = ' ';
    }
    return sText;
}

} // namespace

FrameTimingSystemInfo_t ReadFrameTimingSystemInfo() {
    FrameTimingSystemInfo_t system;
    OSVersionInfo_t os;
    GetOSVersionInfo(os);
    system.sOsName = os.sName.substr(0, 255);
    system.unOsMajor = os.unMajor;
    system.unOsMinor = os.unMinor;
    std::array<char, 256> name{};
    GetPrimaryDisplayAdapterName(name);
    system.sGpuName = name.data();
    GetCPUBrandString(name);
    system.sCpuName = name.data();
    system.unProcessorCount = static_cast<uint32_t>(GetProcessorCount());
    return system;
}

bool WriteFrameTimingCsv(std::FILE* pFile, std::span<const FrameTiming_t> frames,
                         const FrameTimingSystemInfo_t& system) {
    std::string sHeader;
    for (const CsvColumn_t& column : k_columns) {
        if (!sHeader.empty())
            sHeader += ',';
        sHeader += column.pchName;
    }
    sHeader += '\n';
    std::fputs(sHeader.c_str(), pFile);

    // A row is at most 22 fields of about 50 characters.
    std::array<char, 2048> row;
    for (const FrameTiming_t& frame : frames) {
        char* pchOut = row.data();
        char* const pchEnd = row.data() + row.size() - 2;
        for (size_t i = 0; i < k_columns.size(); ++i) {
            if (i > 0)
                *pchOut++ = ',';
            pchOut = WriteField(pchOut, pchEnd, frame, k_columns[i]);
        }
        *pchOut++ = '\n';
        std::fwrite(row.data(), 1, static_cast<size_t>(pchOut - row.data()), pFile);
    }

    std::fprintf(pFile, "!systeminfo,os,gpu,cpu,cores,osmajor,osminor,osspversion%s\n",
                 k_pchTrailingFields);
    std::fprintf(pFile, "0,%s,%s,%s,%u,%u,%u,%u%s\n", AsField(system.sOsName).c_str(),
                 AsField(system.sGpuName).c_str(), AsField(system.sCpuName).c_str(),
                 system.unProcessorCount, system.unOsMajor, system.unOsMinor,
                 system.unOsServicePack, k_pchTrailingFields);
    return std::ferror(pFile) == 0;
}
