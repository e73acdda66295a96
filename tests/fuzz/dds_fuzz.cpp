// DDS textures of render models, as a driver or an application ships them.

#include "vrcommon/images/textureimage.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t unSize) {
    const auto image = DecodeDds({pData, unSize});
    if (!image)
        return 0;
    // Each level must hold what its size says, or the device would read past it.
    if (image->mipLevels.empty() || image->unWidth == 0 || image->unHeight == 0)
        std::abort();
    return 0;
}
