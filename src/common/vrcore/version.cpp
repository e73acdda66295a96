/*
 * Combines the version compiled into the program with a build number read from a text file, and
 * sets the store's application id in the environment. ReadBuild looks above the program first,
 * then in the registered runtime folder, and else falls back on a fixed number.
 * ComputeRuntimeVersionWithBuild reads anew on each call, while GetRuntimeVersionWithBuild and
 * HasRuntimeVersionFile share one kept result.
 */
#include "vrcore/version.h"

#include "vrcore/environment.h"
#include "vrcore/files.h"
#include "vrcore/pathregistry.h"
#include "vrcore/paths.h"
#include "vrcore/strings.h"

namespace {

constexpr const char* k_pchVersionFile = "version.txt";

constexpr int32_t k_nBuildWithoutFile = 1;
constexpr int32_t k_nBuildWithoutRuntime = 2;

// The flag is needed beside the number, since a file may itself hold 1 or 2, the numbers that
// stand for a missing one.
struct Build_t {
    std::string sText;
    int32_t nNumber;
    bool bRead;
};

/// Programs lie one folder below "bin", and the browser helper two.
std::string GetVersionFileAboveProgram() {
    // From "bin/x/program" two steps up lead to "bin". From "bin/webshell/x/program" they lead to
    // "bin/webshell", and a third is needed.
    std::string sFolder = StripFilename(StripFilename(GetExecutablePath()));
    if (GetFileName(sFolder) == "webshell")
        sFolder = StripFilename(sFolder);
    return JoinPath(sFolder, k_pchVersionFile);
}

Build_t ReadBuild() {
    std::string sFile = GetVersionFileAboveProgram();
    if (!FileExists(sFile)) {
        const std::string sRuntime = PathRegistry_GetRuntimePath();
        sFile = JoinPath3(sRuntime, "bin", k_pchVersionFile);
        if (sRuntime.empty() || !FileExists(sFile)) {
            const int32_t nNumber = sRuntime.empty() ? k_nBuildWithoutRuntime : k_nBuildWithoutFile;
            return {std::to_string(nNumber), nNumber, false};
        }
    }

    std::string sText = ReadTextFile(sFile);
    // White space goes before the emptiness test, so a file with just a line break counts as not
    // read, and no line break gets into the version text.
    std::erase_if(sText, [](char ch) { return k_svWhiteSpace.find(ch) != std::string_view::npos; });
    return {sText, StringToInt32(sText), !sText.empty()};
}

const Build_t& GetKeptBuild() {
    // Initialised once, even when threads race for it. A version file that changes later is not
    // noticed here.
    static const Build_t s_build = ReadBuild();
    return s_build;
}

bool Describe(const Build_t& build, std::string& sVersion, int32_t* pnBuild) {
    sVersion = GetRuntimeVersionString() + " (" + build.sText + ")";
    if (pnBuild)
        *pnBuild = build.nNumber;
    return build.bRead;
}

} // namespace

std::string FormatVersionString(const Version_t& version) {
    return FormatString("%u.%u.%u", version.unMajor, version.unMinor, version.unBuild);
}

Version_t GetRuntimeVersion() {
    return {LUMETRA_VERSION_MAJOR, LUMETRA_VERSION_MINOR, LUMETRA_VERSION_PATCH};
}

std::string GetRuntimeVersionString() {
    return FormatVersionString(GetRuntimeVersion());
}

bool ComputeRuntimeVersionWithBuild(std::string& sVersion, int32_t* pnBuild) {
    return Describe(ReadBuild(), sVersion, pnBuild);
}

bool GetRuntimeVersionWithBuild(std::string& sVersion, int32_t* pnBuild) {
    return Describe(GetKeptBuild(), sVersion, pnBuild);
}

bool HasRuntimeVersionFile() {
    return GetKeptBuild().bRead;
}

uint32_t SetRuntimeAppIdEnvironment() {
    // Writing the environment races with every thread that reads it (the crypto library does on
    // its first use): once set, a call only reads, so that worker threads may call it safely.
    const std::string sAppId = std::to_string(GetRuntimeStoreAppId());
    for (const char* pchVariable : {"QuarnAppId", "QuarnGameId"}) {
        if (GetEnvironmentVariableAsString(pchVariable) != sAppId)
            SetEnvironmentVariableAsString(pchVariable, sAppId);
    }
    return GetRuntimeStoreAppId();
}
