// A program may ask for a handle in every frame after its holder has gone: each device logs that
// once per handle and cause, and how often it came when the device goes.

#include "gpu/device.h"
#include "support/gpu/gpulog.h"
#include "support/privatesystem.h"

#include <gmock/gmock.h>

using namespace gpu;
using namespace support;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::MatchesRegex;

namespace {

using SharingProblems = PrivateSystem;

TEST_F(SharingProblems, AHandleThatNobodyHoldsIsLoggedOncePerDeviceWithItsCount) {
    CGpuLog log;
    std::vector<SharedHandle_t> gone;
    for (int n = 0; n < 2; ++n) {
        const CRef<ITexture> pTexture =
            CreateDevice()->CreateTexture({.unWidth = 1,
                                           .unHeight = 1,
                                           .eFormat = EFormat::R8G8B8A8_UNorm,
                                           .unBindFlags = Bind_ShaderResource,
                                           .unMiscFlags = Misc_SharedKeyedMutex});
        ASSERT_TRUE(pTexture);
        gone.push_back(pTexture->GetSharedHandle());
    }

    CRef<IDevice> pDevice = CreateDevice();
    for (int n = 0; n < 349; ++n) {
        for (const SharedHandle_t hShared : gone)
            EXPECT_FALSE(pDevice->OpenSharedTexture(hShared));
    }
    EXPECT_FALSE(pDevice->OpenSharedBuffer(gone[0]));
    EXPECT_THAT(log.TakeErrors(), ElementsAre(HasSubstr("is not held by any process"),
                                              HasSubstr("is not held by any process")));

    pDevice = nullptr;
    EXPECT_THAT(log.TakeErrors(),
                ElementsAre(MatchesRegex(".* is not held by any process: 350 times in .* s"),
                            MatchesRegex(".* is not held by any process: 349 times in .* s")));
}

} // namespace
