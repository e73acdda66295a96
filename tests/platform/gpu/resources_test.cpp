#include "painter.h"

#include "os/environment.h"
#include "os/files.h"
#include "os/thread.h"
#include "support/rtpriolimit.h"
#include "support/waitfor.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <numeric>
#include <optional>
#include <sched.h>
#include <set>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

using enum EFormat;

std::vector<uint8_t> Count(size_t unSize, uint8_t unFirst = 1) {
    std::vector<uint8_t> bytes(unSize);
    std::iota(bytes.begin(), bytes.end(), unFirst);
    return bytes;
}

TEST_F(Gpu, EveryFormatSurvivesAnUploadACopyAndAReadBack) {
    for (const EFormat eFormat : {R8_UNorm,
                                  R8G8_UNorm,
                                  R16_UNorm,
                                  R8G8B8A8_UNorm_sRGB,
                                  B8G8R8A8_UNorm,
                                  B8G8R8X8_UNorm_sRGB,
                                  R10G10B10A2_UNorm,
                                  R16G16B16A16_UNorm,
                                  R16G16B16A16_Float,
                                  R16G16B16A16_SInt,
                                  R16G16_SInt,
                                  R32G32_Float,
                                  R32G32B32_Float,
                                  R32G32B32A32_Float,
                                  BC1_UNorm_sRGB,
                                  BC2_UNorm,
                                  BC3_UNorm,
                                  BC4_UNorm,
                                  BC5_UNorm,
                                  BC6H_UF16,
                                  BC7_UNorm,
                                  D16_UNorm,
                                  NV12,
                                  P010,
                                  YUY2}) {
        SCOPED_TRACE(uint32_t(eFormat));
        if (eFormat == R32G32B32_Float && !m_pDevice->GetFormatSupport(eFormat))
            continue; // Most GPUs have it for vertices only.
        const TextureDesc_t desc{
            .unWidth = 6, .unHeight = 10, .eFormat = eFormat, .unBindFlags = Bind_ShaderResource};
        const auto pFirst = CreateTexture(desc);
        const auto pSecond = CreateTexture(desc);
        const auto bytes = Count(GetPackedPitch(eFormat, 6, 10).ulSlice);
        m_pContext->UpdateTexture(*pFirst, 0, nullptr, bytes.data(), 0);
        m_pContext->CopyResource(*pSecond, *pFirst);
        EXPECT_EQ(ReadBytes(*pSecond), bytes);
    }
}

TEST_F(Gpu, ViewsSeePlanesAndOpaqueAlpha) {
    const std::tuple<EFormat, EFormat, Rgba_t> cases[] = {
        {NV12, R8_UNorm, {1, 0, 0, 255}},
        {NV12, R8G8_UNorm, {5, 6, 0, 255}},
        // Little-endian 16-bit samples: (2, 1) is 0x0201, which reads as 2 of 255.
        {P010, R16_UNorm, {2, 0, 0, 255}},
        {P010, R16G16_UNorm, {10, 12, 0, 255}},
        {YUY2, R8G8B8A8_UNorm, {1, 2, 3, 4}},
        {B8G8R8X8_Typeless, B8G8R8X8_UNorm, {3, 2, 1, 255}}};
    const auto pTarget = CreateTarget(2, 2);
    Begin(*pTarget);
    for (const auto& [eStored, eViewed, expected] : cases) {
        const auto pTexture = CreateTexture({2, 2, 1, 1, eStored});
        m_pContext->UpdateTexture(*pTexture, 0, nullptr, Count(16).data(), 0);
        Draw({.pPicture = m_pDevice->CreateShaderResourceView(*pTexture, {eViewed}).Get()});
        EXPECT_EQ(ReadPicture(*pTarget).At(0, 0), expected);
    }
}

TEST_F(Gpu, RectanglesArePlacedAndCutOff) {
    const auto pSource = CreateTarget(3, 2);
    const Box_t rightColumns{1, 0, 3, 2};
    const Pixels padded{k_red, k_green, k_black, k_blue, k_white, k_black};
    m_pContext->UpdateTexture(*pSource, 0, &rightColumns, padded.data(), 3 * sizeof(Rgba_t));
    const auto pTarget = CreateTarget(2, 2);
    m_pContext->CopyTextureRegion(*pTarget, 0, 1, 0, *pSource, 0, &rightColumns);
    EXPECT_EQ(ReadPicture(*pTarget).pixels, (Pixels{{}, k_red, {}, k_blue}));

    // A one-texel copy that cannot be made is no error.
    const Box_t texel{0, 0, 1, 1};
    for (const TextureDesc_t& other :
         {TextureDesc_t{2, 2, 1, 1, R16G16B16A16_Float}, {2, 2, 1, 1, R8G8B8A8_UNorm, 4}})
        m_pContext->CopyTextureRegion(*pTarget, 0, 1, 0, *CreateTexture(other), 0, &texel);
    EXPECT_EQ(ReadPicture(*pTarget).At(1, 0), k_red);
}

TEST_F(Gpu, ADiscardingMapLeavesEarlierDrawsTheirContents) {
    const auto pTint = m_pDevice->CreateBuffer(
        {sizeof(Color_t), EUsage::Dynamic, Bind_ConstantBuffer, CpuAccess_Write});
    const auto pPicture = m_pDevice->CreateTexture(
        {1, 1, 1, 1, R8G8B8A8_UNorm, 1, EUsage::Dynamic, Bind_ShaderResource, CpuAccess_Write});
    const auto write = [&](IResource& resource, std::span<const std::byte> bytes) {
        Mapped_t mapped;
        ASSERT_EQ(m_pContext->Map(resource, 0, EMapType::WriteDiscard, mapped), EResult::Ok);
        std::memcpy(mapped.pData, bytes.data(), bytes.size());
        m_pContext->Unmap(resource, 0);
    };
    const auto pTarget = CreateTarget(2, 1);
    Begin(*pTarget);
    m_pContext->SetConstantBuffers(EShaderStage::Pixel, 0, std::array{pTint.Get()});
    for (const auto& [tint, texel, flX] : {std::tuple(k_red, Rgba_t{9, 9, 9, 255}, -0.5f),
                                           std::tuple(k_blue, Rgba_t{7, 7, 7, 255}, 0.5f)}) {
        write(*pTint, Bytes(tint.ToColor()));
        write(*pPicture, Bytes(texel));
        Draw({.pPicture = m_pDevice->CreateShaderResourceView(*pPicture).Get(),
              .scaleAndOffset = {0.5f, 1, flX, 0}});
    }
    EXPECT_EQ(ReadPicture(*pTarget).pixels, (Pixels{{9, 0, 0, 255}, {0, 0, 7, 255}}));
}

TEST_F(Gpu, ConstantsMixUpdatesWithCopiesOnTheGpu) {
    const auto pOnGpu = m_pDevice->CreateBuffer({.unSize = 16, .unMiscFlags = Misc_Shared});
    m_pContext->UpdateBuffer(*pOnGpu, 0, Bytes(Color_t{0.2f, 0.4f, 0.6f, 0.8f}));
    const auto pTarget = CreateTarget(1, 1);
    Begin(*pTarget);
    Draw({.tint = k_red});
    m_pContext->CopyBufferRegion(*m_pMaterial, 4, *pOnGpu, 8, 4);
    m_pContext->UpdateBuffer(*m_pMaterial, 8, Bytes(0.2f));
    m_pContext->Draw(4);
    EXPECT_TRUE(ReadPicture(*pTarget).IsAll({255, 153, 51, 255}));
    Draw({.tint = k_green});
    EXPECT_TRUE(ReadPicture(*pTarget).IsAll(k_green));
}

TEST_F(Gpu, ResourcesAreMadeOnOtherThreadsAndFreedAfterUse) {
    const auto pTarget = CreateTarget(2, 2);
    Begin(*pTarget);
    Draw({});
    m_pContext->WaitForIdle();
    const uint64_t ulBefore = m_pDevice->GetStatistics().ulMemoryInUse;

    std::jthread other([&] {
        for (int i = 0; i < 30; ++i)
            EXPECT_NE(CreateTarget(8, 8, Misc_Shared)->GetSharedHandle(), 0u);
    });
    for (int i = 0; i < 30; ++i) {
        Draw({.pPicture =
                  m_pDevice->CreateShaderResourceView(*CreateTexture({2, 2}, k_corners)).Get()});
        m_pContext->Flush();
    }
    other.join();
    m_pContext->ClearState();
    EXPECT_EQ(ReadPicture(*pTarget).pixels, k_corners);
    EXPECT_EQ(m_pDevice->GetStatistics().ulMemoryInUse, ulBefore);
}

TEST_F(Gpu, ABadDescriptionGivesAnErrorAndALogLine) {
    constexpr EFormat k_eRgba = R8G8B8A8_UNorm;
    constexpr EUsage k_eDefault = EUsage::Default;
    const TextureDesc_t textures[] = {
        {0, 4, 1, 1, k_eRgba},
        {1 << 20, 4, 1, 1, k_eRgba},
        {4, 4, 4, 1, k_eRgba},
        {4, 4, 1, 0, k_eRgba},
        {4, 4, 1, 1, EFormat(200)},
        {4, 4, 1, 1, k_eRgba, 3},
        {4, 4, 2, 1, k_eRgba, 4},
        {3, 4, 1, 1, NV12},
        {4, 4, 1, 1, k_eRgba, 1, k_eDefault, Bind_DepthStencil},
        {4, 4, 1, 1, BC1_UNorm, 1, k_eDefault, Bind_RenderTarget},
        {4, 4, 1, 1, k_eRgba, 1, EUsage::Staging, Bind_RenderTarget, CpuAccess_Read},
        {4, 4, 1, 1, k_eRgba, 1, k_eDefault, 0, 0, Misc_Shared | Misc_SharedKeyedMutex}};
    for (const TextureDesc_t& desc : textures) {
        SCOPED_TRACE(&desc - textures);
        EResult eResult = EResult::Ok;
        EXPECT_FALSE(m_pDevice->CreateTexture(desc, &eResult));
        EXPECT_NE(eResult, EResult::Ok);
        EXPECT_EQ(m_log.TakeErrors().size(), 1u);
    }

    const auto pTypeless = CreateTexture({4, 4, 1, 1, R8G8B8A8_Typeless});
    const uint32_t cutShort[] = {0x07230203, 0x10000, 0, 9, 0, 0x00090011};
    EXPECT_FALSE(m_pDevice->CreateBuffer({}));
    EXPECT_FALSE(m_pDevice->CreateShaderResourceView(*pTypeless));
    EXPECT_FALSE(m_pDevice->CreateShaderResourceView(*pTypeless, {B8G8R8A8_UNorm}));
    EXPECT_FALSE(m_pDevice->CreateRenderTargetView(*pTypeless, {k_eRgba, 1}));
    EXPECT_FALSE(m_pDevice->CreateUnorderedAccessView(*pTypeless, {k_eRgba}));
    EXPECT_FALSE(m_pDevice->CreateShader(EShaderStage::Pixel, {}));
    EXPECT_FALSE(m_pDevice->CreateShader(EShaderStage::Pixel, Bytes(cutShort)));
    EXPECT_FALSE(m_pDevice->CreateInputLayout(std::array{InputElement_t{0, BC1_UNorm}}));
    EXPECT_FALSE(m_pDevice->CreateSwapChain({}));
    EXPECT_FALSE(CreateDevice({.ulAdapterLuid = 2}));
    EXPECT_EQ(m_log.TakeErrors().size(), 10u);
}

TEST_F(Gpu, ABadCommandIsLoggedAndChangesNothing) {
    const auto pTarget = CreateTexture({2, 2}, k_corners);
    const auto pForeign = CreateDevice()->CreateTexture(pTarget->GetDesc());
    const Box_t outside{1, 1, 3, 2};
    Mapped_t mapped;
    const std::function<void()> commands[] = {
        [&] { m_pContext->SetRenderTargets({}, nullptr), Draw({}); },
        [&] { m_pContext->SetViewport({}), Draw({}); },
        [&] { m_pContext->SetShader(EShaderStage::Vertex, m_pComputeShader.Get()), Draw({}); },
        [&] { m_pContext->SetInputLayout(nullptr), Draw({}); },
        [&] { m_pContext->DrawIndexed(3); },
        [&] { m_pContext->Dispatch(1, 1, 1); },
        [&] { m_pContext->UpdateBuffer(*m_pMaterial, 13, Bytes(1.0f)); },
        [&] { m_pContext->UpdateTexture(*pTarget, 0, &outside, k_corners.data(), 0); },
        [&] { m_pContext->CopyResource(*pTarget, *pForeign); },
        [&] {
            m_pContext->CopyResource(*pTarget, *CreateTexture({2, 2, 1, 1, R8_UNorm}));
        },
        [&] { m_pContext->Map(*pTarget, 0, EMapType::Read, mapped); }};
    for (const auto& command : commands) {
        SCOPED_TRACE(&command - commands);
        Begin(*pTarget);
        command();
        EXPECT_FALSE(m_log.TakeErrors().empty());
        EXPECT_EQ(ReadPicture(*pTarget).pixels, k_corners);
    }
}

/// The process's threads with their policies, by thread id.
std::map<pid_t, int> GetThreadPolicies() {
    std::map<pid_t, int> policies;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        const pid_t nThread = std::stoi(task.path().filename().string());
        policies[nThread] = sched_getscheduler(nThread) & ~SCHED_RESET_ON_FORK;
    }
    return policies;
}

// A device on the processor works on threads of its own, as many as the machine has processors
// unless the process shares them with ordinary threads: those of a high-priority device too then
// stay ordinary threads, also where the kernel would let the process run threads ahead of every
// ordinary one, so that the application whose frames it draws keeps its processors.
TEST_F(Gpu, TheThreadsOfADeviceOnTheProcessorStayOrdinaryOnes) {
    if (!m_pDevice->GetAdapter().bSoftware)
        GTEST_SKIP() << "The GPU runs its work on threads of its own";
    struct Case_t {
        bool bHighPriority;
        rlim_t ulRtprioLimit;
    };
    for (const Case_t& test : {Case_t{false, 1}, Case_t{true, 0}, Case_t{true, 1}}) {
        SCOPED_TRACE(testing::Message()
                     << test.bHighPriority << " at rtprio " << test.ulRtprioLimit);
        const support::CRtprioLimit limit(test.ulRtprioLimit);
        const std::map<pid_t, int> before = GetThreadPolicies();
        const CRef<IDevice> pDevice = CreateDevice({.bHighPriority = test.bHighPriority});
        ASSERT_TRUE(pDevice);
        std::set<int> startedPolicies;
        for (const auto& [nThread, nPolicy] : GetThreadPolicies()) {
            if (!before.contains(nThread))
                startedPolicies.insert(nPolicy);
        }
        EXPECT_EQ(GetThreadPolicies().at(static_cast<pid_t>(os::GetCurrentThreadId())),
                  SCHED_OTHER);
        EXPECT_EQ(startedPolicies, std::set<int>{SCHED_OTHER});
    }
}

/// The real-time priority of a thread, as the kernel reports it; 0 for an ordinary one.
int GetRealtimePriority(pid_t nThread) {
    sched_param param{};
    return sched_getparam(nThread, &param) == 0 ? param.sched_priority : -1;
}

/// In a process that shares the processors with ordinary threads, with the driver's thread count
/// that the second argument names ("-" for none), and CAP_SYS_NICE, only the lowest real-time
/// priority or none as the third says ("nice", "lowest", "refused"), makes a device of the
/// priority that the first names. Tells the parent the policy and priority of the threads that the
/// device started, how many rasterise once the fourth argument's count has started, the
/// time-critical priority and the calling thread's policy; "gpu" on a GPU of its own.
CHILD_PROCESS(ShareProcessors) {
    // An rtprio limit of 1 lets the lowest priority alone, which would leave the time-critical
    // threads level with those that work for them.
    const std::string& sGrant = arguments.at(2);
    const support::CRtprioLimit limit(sGrant == "lowest" ? 1 : 0);
    if (sGrant == "lowest" && !limit) {
        support::TellParent("fixed limit");
        return 0;
    }
    if (sGrant != "nice" && !support::DropSysNice())
        return 2;
    if (arguments.at(1) == "-")
        unsetenv("LP_NUM_THREADS");
    else if (!os::SetVariable("LP_NUM_THREADS", arguments.at(1)))
        return 3;
    ShareProcessorsWithOrdinaryThreads();
    const std::map<pid_t, int> before = GetThreadPolicies();
    const CRef<IDevice> pDevice = CreateDevice({.bHighPriority = arguments.at(0) == "high"});
    if (!pDevice)
        return 4;
    if (!pDevice->GetAdapter().bSoftware) {
        support::TellParent("gpu");
        return 0;
    }
    std::set<std::pair<int, int>> started;
    for (const auto& [nThread, nPolicy] : GetThreadPolicies()) {
        // The driver's cache writer gives itself a background policy.
        if (!before.contains(nThread) && nPolicy != SCHED_BATCH && nPolicy != SCHED_IDLE)
            started.emplace(nPolicy, GetRealtimePriority(nThread));
    }
    // The rasterisers name themselves once they run; as many as the fourth argument, or more.
    const auto CountRasterisers = [] {
        unsigned unCount = 0;
        for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
            const auto name = os::ReadFile(task.path().string() + "/comm", 64);
            unCount += name && name->starts_with("llvmpipe-");
        }
        return unCount;
    };
    const unsigned unExpected = std::stoul(arguments.at(3));
    static_cast<void>(support::WaitFor([&] { return CountRasterisers() >= unExpected; }));
    const unsigned unRasterisers = CountRasterisers();
    int nTimeCritical = 0;
    std::thread([&] {
        if (os::SetThreadRealtime(os::GetCurrentThreadId()))
            nTimeCritical = GetRealtimePriority(0);
    }).join();
    std::string sLine;
    for (const auto& [nPolicy, nPriority] : started)
        sLine += std::to_string(nPolicy) + " " + std::to_string(nPriority) + " ";
    support::TellParent(sLine + std::to_string(unRasterisers) + " " +
                        std::to_string(nTimeCritical) + " " +
                        std::to_string(GetThreadPolicies().at(getpid())));
    return 0;
}

// A high-priority device on the processor of a process that shares the processors with ordinary
// threads works on at most a third of them, and its threads run ahead of ordinary ones, behind the
// time-critical threads that wait for it; an ordinary device's stay ordinary, and so do all where
// the user had the driver work on more, or where the time-critical threads could not go ahead of
// them. The thread that made the device keeps its policy.
TEST_F(PrivateSystem, AHighPriorityDeviceOnTheProcessorRunsAheadOnAThirdOfTheProcessors) {
    if (!support::HasSysNice())
        GTEST_SKIP() << "This user may not run threads ahead of ordinary ones";
    const unsigned unThird = std::max(std::thread::hardware_concurrency() / 3, 1u);
    const std::string sOrdinary = std::to_string(SCHED_OTHER) + " 0 ";
    const std::string sAhead = std::to_string(SCHED_RR) + " 1 ";
    struct Case_t {
        const char* pchPriority;
        std::string sCount;
        const char* pchGrant;
        unsigned unRasterisers;
        std::string sExpected;
    };
    const std::string sThird = std::to_string(unThird);
    const Case_t cases[] = {
        {"high", "-", "nice", unThird, sAhead + sThird + " 2"},
        {"high", "1", "nice", 1, sAhead + "1 2"},
        {"high", std::to_string(unThird + 1), "nice", unThird + 1,
         sOrdinary + std::to_string(unThird + 1) + " 2"},
        {"high", "-", "lowest", unThird, sOrdinary + sThird + " 1"},
        {"high", "-", "refused", unThird, sOrdinary + sThird + " 0"},
        {"ordinary", "-", "nice", unThird, sOrdinary + sThird + " 2"},
    };
    for (const Case_t& test : cases) {
        SCOPED_TRACE(testing::Message()
                     << test.pchPriority << " with " << test.sCount << ", " << test.pchGrant);
        support::CChildProcess child =
            StartChild("ShareProcessors", {test.pchPriority, test.sCount, test.pchGrant,
                                           std::to_string(test.unRasterisers)});
        const std::optional<std::string> line = child.ReadLine();
        ASSERT_TRUE(line);
        EXPECT_EQ(child.Wait(), 0);
        if (*line == "gpu")
            GTEST_SKIP() << "The GPU runs its work on threads of its own";
        if (*line == "fixed limit")
            continue; // This user may not raise the rtprio limit.
        EXPECT_EQ(*line, test.sExpected + " " + std::to_string(SCHED_OTHER));
    }
}

/// Exits with 0 where a high-priority device favoured the child's session just where the child
/// leads one ("own") and may raise its niceness; 2 where the kernel groups no sessions.
CHILD_PROCESS(FavourASession) {
    const std::optional<support::SessionNiceness_t> niceness =
        support::EnterSessionToFavour(arguments.at(0));
    if (!niceness)
        return 2;
    const CRef<IDevice> pDevice = CreateDevice({.bHighPriority = true});
    if (!pDevice)
        return 4;
    if (!pDevice->GetAdapter().bSoftware)
        return 0;
    const os::CResult<int> nAfter = os::GetOwnSessionNiceness();
    return nAfter && *nAfter == niceness->nFavoured ? 0 : 1;
}

// Busy sessions elsewhere share the processors with the session of a device on the processor as
// with any other, whatever its threads' niceness: a high-priority device has the process's
// session favoured where it leads one, and never the session of a shell or a test that started it.
TEST_F(PrivateSystem, AHighPriorityDeviceOnTheProcessorFavoursOnlyASessionOfItsOwn) {
    for (const std::string sSession : {"own", "starter's"}) {
        SCOPED_TRACE(sSession);
        const std::optional<int> nCode = StartChild("FavourASession", {sSession}).Wait();
        if (nCode == 2)
            GTEST_SKIP() << "The kernel does not group sessions for scheduling";
        EXPECT_EQ(nCode, 0);
    }
}

CHILD_PROCESS(CreateADevice) {
    CGpuLog log;
    EResult eResult = EResult::Ok;
    EXPECT_TRUE(EnumerateAdapters().empty());
    EXPECT_FALSE(CreateDevice({}, &eResult));
    EXPECT_EQ(eResult, EResult::NotFound);
    EXPECT_THAT(log.TakeErrors(), testing::Contains("There is no usable Vulkan device"));
    return 0;
}

TEST_F(PrivateSystem, AMachineWithoutAVulkanDeviceGivesAnErrorAndALogLine) {
    SetVariable("VK_DRIVER_FILES", TempPath("none.json"));
    EXPECT_EQ(StartChild("CreateADevice").Wait(), 0);
}

} // namespace
