#include "support/logcapture.h"
#include "support/paths/pathsystem.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcommon/paths/lazypathhandle.h"

#include <gmock/gmock.h>

using namespace vr;
using testing::ElementsAre;

namespace {

constexpr auto k_ulRoot = k_ulRootPathContainer;

class Paths : public support::PathSystem {
protected:
    ETrackedPropertyError SetAlias(const char* pchPath, uint64_t ulTarget) {
        return m_pathManager.SetAliasPath(m_paths.ToHandle(pchPath), k_ulRoot, ulTarget);
    }

    ETrackedPropertyError ErrorOf(PathKey_t path, uint32_t unBufferSize = 64) {
        char rchBuffer[64];
        return m_paths.Read(k_ulRoot, path, rchBuffer, unBufferSize).eError;
    }

    auto TakeEvents() {
        std::vector<std::tuple<EVREventType, PropertyContainerHandle_t, std::string>> events;
        for (const VREvent_t& event : std::exchange(m_events, {})) {
            events.emplace_back(event.eType, event.data.path.ulContainer,
                                m_paths.ToString(event.data.path.ulPath));
        }
        return events;
    }
};

TEST_F(Paths, HandlesIgnoreCaseAndTellTheirKind) {
    const support::CLogCapture log;
    m_pathManager.AddAliasRoot("/user");
    EXPECT_TRUE(log.Contains("Invalid alias root /user."));

    const PathHandle_t ulFirst = m_paths.ToHandle("/First");
    EXPECT_EQ(ulFirst, 1ull << 60 | uint64_t{os::GetCurrentProcessId()} << 32 | 1);
    EXPECT_EQ(m_paths.ToHandle("/fIRST"), ulFirst);
    EXPECT_EQ(m_paths.ToString(m_pathManager.ConcatenatePaths(ulFirst, ulFirst)), "/First/First");
    m_pathManager.AddAliasRoot("/too/late");

    for (const auto& [pchPath, eKind] : {std::pair("/user/hand/left", PathHandleKind_Alias),
                                         {"/User/Hand/Left/input/a", PathHandleKind_Alias},
                                         {"/user/hand/leftover", PathHandleKind_Plain},
                                         {"/devices/null/1", PathHandleKind_Alias},
                                         {"/devices/*/input/a", PathHandleKind_Wildcard},
                                         {"/user/hand/*", PathHandleKind_Wildcard},
                                         {"/nowhere/*/input", PathHandleKind_Plain},
                                         {"/*/hand/left", PathHandleKind_Plain},
                                         {"/too/late", PathHandleKind_Plain}}) {
        const PathHandle_t ulPath = m_paths.ToHandle(pchPath);
        EXPECT_EQ(GetPathHandleKind(ulPath), eKind) << pchPath;
        EXPECT_EQ(m_pathManager.PropertyIdToPathHandle(PathHandleToPropertyId(ulPath)), ulPath);
    }

    char rchText[6];
    uint32_t unSize = 0;
    EXPECT_EQ(m_pathManager.HandleToString(ulFirst, rchText, sizeof(rchText), &unSize),
              TrackedProp_BufferTooSmall);
    EXPECT_EQ(unSize, 7u);
    EXPECT_EQ(m_pathManager.HandleToString(ulFirst ^ 1ull << 32, rchText, sizeof(rchText), &unSize),
              TrackedProp_InvalidOperation);
    EXPECT_EQ(m_paths.ToHandle(""), k_ulInvalidPathHandle);
}

TEST_F(Paths, APathBelowAnAliasFollowsItFromDeviceToDevice) {
    struct Listener_t : IAliasPathListener {
        void AliasPathAdded(PathHandle_t, PropertyContainerHandle_t, uint64_t ulNew) override {
            calls.emplace_back('+', ulNew);
        }
        void AliasPathRemoved(PathHandle_t, PropertyContainerHandle_t, uint64_t ulOld) override {
            calls.emplace_back('-', ulOld);
        }
        std::vector<std::pair<char, uint64_t>> calls;
    } listener;
    m_pathManager.AddAliasPathListener(&listener);
    const auto ulFirst = CreateDevice(1), ulSecond = CreateDevice(2);
    m_paths.Set(ulFirst, "/input/a", 1);
    m_paths.Set(ulSecond, "/input/a", 2);

    const PathHandle_t ulEarly = m_paths.ToHandle("/user/hand/left/input/a");
    EXPECT_EQ(ErrorOf(ulEarly), TrackedProp_UnknownProperty);
    SetAlias("/user/hand/left", ulFirst);
    EXPECT_EQ(m_paths.Get<int32_t>(k_ulRoot, ulEarly), 1);
    SetAlias("/user/hand/left", ulSecond);
    EXPECT_EQ(m_paths.Get<int32_t>(k_ulRoot, ulEarly), 2);
    EXPECT_EQ(m_paths.Get<uint64_t>(k_ulRoot, "/user/hand/left"), ulSecond);

    m_paths.Set(k_ulRoot, "/user/hand/left/input/late", 3);
    EXPECT_EQ(m_paths.Get<int32_t>(ulSecond, "/input/late"), 3);
    SetAlias("/user/hand/left", 0);
    EXPECT_EQ(ErrorOf(ulEarly), TrackedProp_UnknownProperty);

    using Call = std::pair<char, uint64_t>;
    EXPECT_THAT(listener.calls,
                ElementsAre(Call('+', ulFirst), Call('-', ulFirst), Call('+', ulSecond),
                            Call('-', ulSecond), Call('+', 0)));
}

TEST_F(Paths, AMixedBatchKeepsItsOrderAndAnnouncesWhatItWrote) {
    const auto ulLeft = CreateDevice(2), ulRight = CreateDevice(1);
    SetAlias("/user/hand/left", ulLeft);
    SetAlias("/user/hand/right", ulRight);
    EXPECT_THAT(TakeEvents(),
                ElementsAre(std::tuple(VREvent_AliasPathSet, k_ulRoot, "/user/hand/left"),
                            std::tuple(VREvent_AliasPathSet, k_ulRoot, "/user/hand/right")));

    const struct {
        const char* pchPath;
        ETrackedPropertyError eWrite, eRead;
    } cases[] = {
        {"/plain"},
        {"/user/hand/left/x"},
        {"", TrackedProp_InvalidOperation, TrackedProp_InvalidOperation},
        {"/devices/*/x", TrackedProp_CannotWriteToWildcards, TrackedProp_UnknownProperty},
        {"/devices/unset/x", TrackedProp_InvalidOperation, TrackedProp_InvalidOperation},
        {"/user/hand/right/x"},
    };
    const int32_t written[] = {10, 11, 12, 13, 14, 15};
    int32_t read[6] = {};
    std::vector<PathBatchWrite_t> writes;
    std::vector<PathBatchRead_t> reads;
    for (size_t i = 0; i < std::size(cases); ++i) {
        writes.push_back({.pBuffer = &written[i],
                          .unBufferSize = sizeof(int32_t),
                          .unTag = k_unInt32PropertyTag,
                          .pchPath = cases[i].pchPath,
                          .bNotify = i < 5});
        reads.push_back(
            {.pBuffer = &read[i], .unBufferSize = sizeof(int32_t), .pchPath = cases[i].pchPath});
    }
    EXPECT_EQ(m_pathManager.WritePathBatch(k_ulRoot, writes.data(), writes.size()), 0);
    EXPECT_EQ(m_pathManager.ReadPathBatch(k_ulRoot, reads.data(), reads.size()), 0);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].pchPath);
        EXPECT_EQ(writes[i].eError, cases[i].eWrite);
        EXPECT_EQ(reads[i].eError, cases[i].eRead);
        EXPECT_EQ(reads[i].ulPath, m_paths.ToHandle(cases[i].pchPath));
    }
    EXPECT_THAT(read, ElementsAre(10, 11, 0, 0, 0, 15));

    m_paths.Notifying().Set(k_ulRoot, "/frequent", 1, k_unInputValuePropertyTag);
    EXPECT_THAT(TakeEvents(),
                ElementsAre(std::tuple(VREvent_PathValueWritten, ulLeft, "/x"),
                            std::tuple(VREvent_PathValueWritten, k_ulRoot, "/plain"),
                            std::tuple(VREvent_PathValueWritten, k_ulRoot, "/user/hand/left/x")));
    EXPECT_EQ(m_paths.Set(k_ulRoot + 99, "/plain", 1), TrackedProp_InvalidDevice);
}

TEST_F(Paths, AWildcardGathersFromEveryMatchingAlias) {
    const auto ulA = CreateDevice(3), ulB = CreateDevice(1), ulC = CreateDevice(2);
    SetAlias("/devices/null/a", ulA);
    const PathHandle_t ulValues = m_paths.ToHandle("/devices/*/x");
    SetAlias("/devices/null/b", ulB);
    SetAlias("/devices/null/c", ulC);
    SetAlias("/user/hand/left", ulA);
    m_paths.Set(ulA, "/x", 30);
    m_paths.Set(ulB, "/x", 10);

    EXPECT_THAT(m_paths.GetArray<int32_t>(k_ulRoot, ulValues), ElementsAre(10, 30));
    EXPECT_THAT(m_paths.GetArray<uint64_t>(k_ulRoot, "/devices/*"), ElementsAre(ulA, ulB, ulC));
    EXPECT_EQ(m_paths.Read(k_ulRoot, ulValues, nullptr, 0).unSize, 8u);
    EXPECT_EQ(ErrorOf(ulValues, 7), TrackedProp_BufferTooSmall);
    EXPECT_EQ(ErrorOf("/devices/*", 23), TrackedProp_BufferTooSmall);
    m_paths.Set(ulC, "/x", 2.0f);
    EXPECT_EQ(ErrorOf(ulValues), TrackedProp_WrongDataType);
}

TEST_F(Paths, AHandlerServesTheTextsBelowItsRoot) {
    struct Handler_t : IPathHandler {
        ETrackedPropertyError ReadBatch(PropertyContainerHandle_t, PathHandlerRead_t* pRead,
                                        uint32_t) override {
            *static_cast<int32_t*>(pRead->pBuffer) = values[pRead->pchRest];
            pRead->unTag = k_unInt32PropertyTag;
            return TrackedProp_Success;
        }
        ETrackedPropertyError WriteBatch(PropertyContainerHandle_t, PathHandlerWrite_t* pWrite,
                                         uint32_t) override {
            values[pWrite->pchRest] = *static_cast<const int32_t*>(pWrite->pBuffer);
            return TrackedProp_Success;
        }
        std::map<std::string, int32_t> values;
    } handler;
    PathHandle_t ulId;
    ASSERT_EQ(m_pathManager.RegisterPathHandler("/served", k_ulRoot, &handler, &ulId), 0);
    EXPECT_EQ(m_paths.Get<uint64_t>(k_ulRoot, m_paths.ToHandle("/served")), ulId);
    EXPECT_EQ(m_pathManager.RegisterPathHandler("/served", k_ulRoot, &handler, &ulId),
              TrackedProp_InvalidOperation);

    m_paths.Set(k_ulRoot, "/Served/x", 4);
    EXPECT_EQ(handler.values["/x"], 4);
    EXPECT_EQ(m_paths.Get<int32_t>(k_ulRoot, "/served/x"), 4);
    EXPECT_EQ(m_pathManager.UnregisterPathHandler("/served"), TrackedProp_Success);
    EXPECT_NE(ErrorOf("/served/x"), TrackedProp_Success);
}

CHILD_PROCESS(UsePaths) {
    support::PathClient_t client;
    const auto ulOwn = client.pathManager.GetClientPathContainer();
    EXPECT_EQ(client.paths.Get<int32_t>(ulOwn, "/user/hand/left/input/a"), 1);
    EXPECT_EQ(client.paths.ToString(std::stoull(arguments[0])), "/Made/By/Server");
    return client.paths.SetString(k_ulRoot, "/from/client", "a text that needs storage");
}

TEST_F(Paths, AnotherProcessSharesHandlesAndValues) {
    const auto pServer = Serve();
    SetAlias("/user/hand/left", CreateDevice(1));
    m_paths.Set(k_ulRoot, "/user/hand/left/input/a", 1);
    const std::string sHandle = std::to_string(m_paths.ToHandle("/Made/By/Server"));
    EXPECT_EQ(support::StartChild("UsePaths", {sHandle}).Wait(), 0);
    EXPECT_EQ(m_paths.GetString(k_ulRoot, "/from/client"), "a text that needs storage");
}

TEST_F(Paths, AClientAsksOncePerPathAndOutlivesTheServer) {
    auto pServer = Serve();
    support::PathClient_t client;
    m_nPathRequests = 0;
    const PathHandle_t ulPath = client.paths.ToHandle("/Some/Path");
    EXPECT_EQ(client.paths.ToHandle("/some/PATH"), ulPath);
    EXPECT_EQ(client.paths.ToString(ulPath), "/some/path");
    EXPECT_EQ(m_nPathRequests, 1);
    EXPECT_EQ(m_paths.ToString(ulPath), "/Some/Path");

    PathHandle_t ulOther;
    EXPECT_EQ(client.pathManager.StringToHandle(&ulOther, ""), TrackedProp_InvalidOperation);
    pServer.reset();
    EXPECT_EQ(client.pathManager.StringToHandle(&ulOther, "/other"),
              TrackedProp_CouldNotContactServer);
    EXPECT_EQ(client.paths.ToHandle("/some/path"), ulPath);
}

TEST_F(Paths, ALazyHandleWaitsForTheInterfaceAndIsForgottenWithItsServer) {
    const CLazyPathHandle path("/lazy");
    EXPECT_EQ(path.Get(), k_ulInvalidPathHandle);
    InitInterfaceContext(
        [this](std::string_view svVersion) -> IVRPaths* {
            return svVersion == IVRPaths_Version ? &m_pathManager : nullptr;
        },
        false);
    EXPECT_EQ(m_paths.ToString(path.Get()), "/lazy");
    ClearInterfaceContext();
    EXPECT_EQ(m_paths.ToString(path.Get()), "/lazy");
    CLazyPathHandle::ForgetAll();
    EXPECT_EQ(path.Get(), k_ulInvalidPathHandle);
}

} // namespace
