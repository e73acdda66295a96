// System reports as the status app opens them: a file that a person picked or dropped, perhaps
// written by another installation or another version, in the tagged layout or the older one. The
// file is read as the report window reads it, and parsed into the record that the window shows.

#include "fuzz/support/fuzzinput.h"
#include "statuspanel/diagnostics/systemreportworker.h"
#include "vrcore/files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t unSize) {
    static auto* s_pWorker = new CQSystemReportWorker();
    const std::string sPath =
        fuzz::WriteInputFile("reports/report.txt", fuzz::AsText(pData, unSize));
    const std::optional<std::string> sReport = ReadFileLimited(sPath, k_ulMaxDataFileBytes);
    if (!sReport)
        return 0;
    s_pWorker->ResetData();
    s_pWorker->DoParseString(QString::fromUtf8(sReport->data(), std::ssize(*sReport)));
    return 0;
}
