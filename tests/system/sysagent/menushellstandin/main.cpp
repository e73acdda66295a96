// Stands in for the dashboard where the helper service starts it: writes who it runs as and its
// whole environment to "menushell-started" in the run folder, and exits.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

extern char** environ;

int main() {
    const char* pchRunFolder = std::getenv("LUMETRA_RUN_DIR");
    if (!pchRunFolder)
        return 1;
    const std::string sReport = std::string(pchRunFolder) + "/menushell-started";
    std::ofstream report(sReport + ".partial");
    std::ifstream status("/proc/self/status");
    for (std::string sLine; std::getline(status, sLine);) {
        if (sLine.starts_with("Uid:") || sLine.starts_with("Gid:") || sLine.starts_with("Groups:"))
            report << sLine << '\n';
    }
    for (char** ppVariable = environ; *ppVariable; ++ppVariable)
        report << *ppVariable << '\n';
    report.close();
    return report && std::rename((sReport + ".partial").c_str(), sReport.c_str()) == 0 ? 0 : 1;
}
