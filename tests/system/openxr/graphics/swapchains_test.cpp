/*
 * Checks the runtime's swapchain calls directly, with a Vulkan application as the client. The
 * fixture starts the system, then the application, and its helpers return raw results so that a
 * test can expect either success or a certain error. One test covers the enumeration of formats
 * and images, the other the order of acquire, wait and release. Both build on a swapchain of the
 * first format the runtime lists.
 */
#include "drawingapplication.h"

using namespace support;
using namespace testing;

namespace {

class XrSwapchains : public RunningSystem {
protected:
    void SetUp() override {
        RunningSystem::SetUp();
        m_app.emplace(CreateVulkan);
    }

    // Hands back the result unchecked, so that refusals can be tested; Create is the variant for
    // tests that need a working swapchain.
    XrResult TryCreate(XrSwapchain& swapchain, int64_t nFormat, XrSwapchainCreateFlags flags = 0) {
        const XrSwapchainCreateInfo info =
            DescribeSquareSwapchain(nFormat, XR_SWAPCHAIN_USAGE_COLOR_ATTACHMENT_BIT, 1, flags);
        return xrCreateSwapchain(m_app->session, &info, &swapchain);
    }

    XrSwapchain Create(XrSwapchainCreateFlags flags = 0) {
        uint32_t unCount;
        XR_CHECK(xrEnumerateSwapchainFormats(m_app->session, 0, &unCount, nullptr));
        std::vector<int64_t> formats(unCount);
        XR_CHECK(xrEnumerateSwapchainFormats(m_app->session, unCount, &unCount, formats.data()));
        XrSwapchain swapchain;
        XR_CHECK(TryCreate(swapchain, formats.at(0), flags));
        return swapchain;
    }

    // A null punIndex is replaced by a local, so a test of the runtime's own null check has to
    // call xrAcquireSwapchainImage itself.
    static XrResult Acquire(XrSwapchain swapchain, uint32_t* punIndex = nullptr) {
        uint32_t unIndex;
        return xrAcquireSwapchainImage(swapchain, nullptr, punIndex ? punIndex : &unIndex);
    }
    static XrResult Wait(XrSwapchain swapchain) {
        const auto info = Typed<XrSwapchainImageWaitInfo>({.timeout = XR_INFINITE_DURATION});
        return xrWaitSwapchainImage(swapchain, &info);
    }
    static XrResult Release(XrSwapchain swapchain) {
        return xrReleaseSwapchainImage(swapchain, nullptr);
    }

    std::optional<CDrawingApplication> m_app;
};

TEST_F(XrSwapchains, FormatsAndImagesTakeTwoCalls) {
    uint32_t unFormats = 0;
    XR_CHECK(xrEnumerateSwapchainFormats(m_app->session, 0, &unFormats, nullptr));
    // With a single format the next call's capacity of 1 would suffice and its error would not
    // come.
    ASSERT_GT(unFormats, 1u);
    std::vector<int64_t> formats(unFormats);
    EXPECT_EQ(xrEnumerateSwapchainFormats(m_app->session, 1, &unFormats, formats.data()),
              XR_ERROR_SIZE_INSUFFICIENT);
    EXPECT_EQ(xrEnumerateSwapchainFormats(m_app->session, 0, nullptr, nullptr),
              XR_ERROR_VALIDATION_FAILURE);
    // The capacity passed is what the failed calls left in unFormats, so this also needs the count
    // to have stayed complete after the refusal at capacity 1.
    XR_CHECK(xrEnumerateSwapchainFormats(m_app->session, unFormats, &unFormats, formats.data()));
    XrSwapchain refused;
    // One more than the largest listed value cannot be in the list, whatever formats the runtime
    // offers.
    EXPECT_EQ(TryCreate(refused, *std::ranges::max_element(formats) + 1),
              XR_ERROR_SWAPCHAIN_FORMAT_UNSUPPORTED);

    const XrSwapchain swapchain = Create();
    // The vector's size is the capacity, so an empty vector asks for the count alone, and the pair
    // shows the count even when the call fails.
    const auto enumerate = [&](std::vector<XrSwapchainImageVulkanKHR>& images) {
        uint32_t unCount = 0;
        const XrResult eResult = xrEnumerateSwapchainImages(
            swapchain, images.size(), &unCount,
            reinterpret_cast<XrSwapchainImageBaseHeader*>(images.data()));
        return std::pair(eResult, unCount);
    };
    std::vector<XrSwapchainImageVulkanKHR> images;
    const auto [eCounted, unImages] = enumerate(images);
    EXPECT_EQ(eCounted, XR_SUCCESS);
    ASSERT_GT(unImages, 1u);
    // With three images this offers room for two: the call must fail and still report three.
    images.assign(unImages - 1, Typed<XrSwapchainImageVulkanKHR>());
    EXPECT_THAT(enumerate(images), Pair(XR_ERROR_SIZE_INSUFFICIENT, unImages));
    images.assign(unImages, Typed<XrSwapchainImageVulkanKHR>());
    // The wrong type sits in the last element, so a runtime that looks at the first one alone is
    // caught.
    images.back().type = XR_TYPE_SWAPCHAIN_IMAGE_OPENGL_KHR;
    EXPECT_EQ(enumerate(images).first, XR_ERROR_VALIDATION_FAILURE);
    images.back().type = XR_TYPE_SWAPCHAIN_IMAGE_VULKAN_KHR;
    EXPECT_THAT(enumerate(images), Pair(XR_SUCCESS, unImages));
    EXPECT_THAT(images, Each(Field(&XrSwapchainImageVulkanKHR::image, Ne(VK_NULL_HANDLE))));
}

TEST_F(XrSwapchains, ImagesAreAcquiredWaitedForAndReleasedInTurn) {
    const XrSwapchain swapchain = Create();
    uint32_t unImages;
    XR_CHECK(xrEnumerateSwapchainImages(swapchain, 0, &unImages, nullptr));
    EXPECT_EQ(Wait(swapchain), XR_ERROR_CALL_ORDER_INVALID);
    EXPECT_EQ(Release(swapchain), XR_ERROR_CALL_ORDER_INVALID);
    EXPECT_EQ(xrAcquireSwapchainImage(swapchain, nullptr, nullptr), XR_ERROR_VALIDATION_FAILURE);

    // Every image may be acquired at once, in order; one more is refused.
    for (uint32_t unExpected = 0; unExpected < unImages; ++unExpected) {
        // The start value is no valid index, so a call that succeeds without writing the index
        // fails the comparison.
        uint32_t unIndex = ~0u;
        XR_CHECK(Acquire(swapchain, &unIndex));
        EXPECT_EQ(unIndex, unExpected);
    }
    EXPECT_EQ(Acquire(swapchain), XR_ERROR_CALL_ORDER_INVALID);

    // One image at a time is waited for, and released before the next.
    XR_CHECK(Wait(swapchain));
    EXPECT_EQ(Wait(swapchain), XR_ERROR_CALL_ORDER_INVALID);
    XR_CHECK(Release(swapchain));
    EXPECT_EQ(Release(swapchain), XR_ERROR_CALL_ORDER_INVALID);
    // With three images, 0, 1 and 2 were all held, and the wait and release above applied to the
    // oldest, image 0. It is therefore the only one free and comes round again.
    uint32_t unIndex = ~0u;
    XR_CHECK(Acquire(swapchain, &unIndex));
    EXPECT_EQ(unIndex, 0u);
    XR_CHECK(Wait(swapchain));
    XR_CHECK(Release(swapchain));

    // A static swapchain has one image, which is acquired only once.
    const XrSwapchain still = Create(XR_SWAPCHAIN_CREATE_STATIC_IMAGE_BIT);
    XR_CHECK(xrEnumerateSwapchainImages(still, 0, &unImages, nullptr));
    EXPECT_EQ(unImages, 1u);
    XR_CHECK(Acquire(still));
    XR_CHECK(Wait(still));
    XR_CHECK(Release(still));
    EXPECT_EQ(Acquire(still), XR_ERROR_CALL_ORDER_INVALID);

    XR_CHECK(xrDestroySwapchain(still));
    // The handle's value is kept after destruction to show that the runtime no longer accepts it.
    EXPECT_EQ(Acquire(still), XR_ERROR_HANDLE_INVALID);
}

} // namespace
