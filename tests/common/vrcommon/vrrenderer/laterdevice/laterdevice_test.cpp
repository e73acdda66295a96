#include "../rendererfixture.h"

#include <gmock/gmock.h>

namespace {

using testing::ElementsAre;

GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(EitherRenderer);

// Such an application turns on none of the extensions that its core has taken in.
TEST_F(Vulkan11Renderer, TakesTheMemoryFunctionsFromTheCoreOfALaterDevice) {
    const auto image = CreateTexture(2, 2, {}, {k_red, k_green, k_blue, k_white});
    const auto buffer = COwnedConstantBuffer(m_renderer, m_renderer.CreateConstantBuffer(64));
    const auto target = CreateTarget(2, 2);
    Bind(target);
    Draw({.pTexture = image});
    EXPECT_THAT(Read(target), ElementsAre(k_red, k_green, k_blue, k_white));
    EXPECT_FALSE(m_log.Contains("Failed to load extension")) << m_log.Text();
}

} // namespace
