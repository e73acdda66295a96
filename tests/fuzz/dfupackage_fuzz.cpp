// Firmware packages for the base stations, as a person picks one in the status app: a zip archive
// whose "manifest.json" names the init packet and the image among its files. The package is read
// whole and its manifest checked, as an update does before it sends a byte to a station.

#include "fuzz/support/fuzzinput.h"
#include "pylonradio/htcdezedozuclient.h"
#include "pylonradio/nordicdfu.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t unSize) {
    static auto* s_pDfu = new pylonradio::CNordicDfu(pylonradio::CHTCDezeDozuClient::Instance());
    const std::string sPath = fuzz::WriteInputFile("dfu/package.zip", fuzz::AsText(pData, unSize));
    if (!s_pDfu->LoadPackage(sPath))
        return 0;
    for (const char* pchKey : {"manifest", "dat_file", "bin_file"}) {
        std::string sFileName;
        std::span<const uint8_t> data;
        s_pDfu->FindEntry(pchKey, &sFileName, &data);
    }
    return 0;
}
