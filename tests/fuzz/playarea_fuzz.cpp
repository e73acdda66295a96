// The play-area file "chaperone_info.vrchap": the store reads it as at start-up, and what it
// understood is written and read again, which must give the same universes.

#include "fuzz/support/fuzzinput.h"
#include "vrcommon/chaperone/chaperonestore.h"
#include "vrcore/json.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t unSize) {
    const std::string sFolder = fuzz::FreshFolder("playarea");
    fuzz::WriteInputFile("playarea/chaperone_info.vrchap", fuzz::AsText(pData, unSize));
    CChaperoneStore store;
    store.Init(sFolder);

    Json::Value document;
    if (Json_ParseString(std::string(fuzz::AsText(pData, unSize)), document) != JsonResult_Ok)
        return 0;
    const auto universes = ReadChaperoneDocument(document);
    if (!universes)
        return 0;
    const Json::Value written = WriteChaperoneDocument(*universes);
    const auto again = ReadChaperoneDocument(written);
    if (!again || WriteChaperoneDocument(*again) != written)
        std::abort();
    return 0;
}
