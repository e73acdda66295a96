// Shows the window switcher: here, one line more in the file that WINDOW_SWITCHER_RECORD names,
// numbered from 1 in each process that loads it. Without the variable it only counts.

#include "vrcore/environment.h"

#include <atomic>
#include <cstdio>
#include <string>

namespace {
std::atomic<uint32_t> g_unShown = 0;
} // namespace

extern "C" __attribute__((visibility("default"))) void ShowWindowSwitcher() {
    const std::string sRecord = GetEnvironmentVariableAsString("WINDOW_SWITCHER_RECORD");
    const uint32_t unNumber = ++g_unShown;
    if (sRecord.empty())
        return;
    if (FILE* pFile = std::fopen(sRecord.c_str(), "a")) {
        std::fprintf(pFile, "shown %u\n", unNumber);
        std::fclose(pFile);
    }
}
