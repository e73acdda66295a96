// Application manifests (".vrmanifest") that installers leave for the server. An executable
// "app" lies beside the file, so entries that launch a binary can be taken.

#include "fuzz/support/fuzzinput.h"
#include "trackhub/apps/appmanifest.h"

#include <sys/stat.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t unSize) {
    static const bool s_bExecutable = [] {
        return chmod(fuzz::WriteInputFile("apps/app", "#!/bin/sh\n").c_str(), 0700) == 0;
    }();
    (void)s_bExecutable;
    const std::string sPath =
        fuzz::WriteInputFile("apps/app.vrmanifest", fuzz::AsText(pData, unSize));
    const auto manifests = ReadManifestFile(sPath);
    if (!manifests)
        return 0;
    for (AppManifest_t manifest : *manifests) {
        MakeInstanceManifest(manifest, manifest.app_key() + ".instance");
        ApplyOverride(manifest, "name", "renamed");
        ApplyOverride(manifest, "arguments", "-x");
    }
    return 0;
}
