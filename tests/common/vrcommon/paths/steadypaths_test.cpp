#include "support/paths/pathsystem.h"

#include <cstdlib>
#include <new>

using namespace vr;

namespace {

thread_local size_t t_unAllocations = 0;

} // namespace

void* operator new(size_t unSize) {
    ++t_unAllocations;
    if (void* pMemory = std::malloc(unSize))
        return pMemory;
    throw std::bad_alloc();
}

void operator delete(void* pMemory) noexcept {
    std::free(pMemory);
}

void operator delete(void* pMemory, size_t) noexcept {
    std::free(pMemory);
}

namespace {

class SteadyPaths : public support::PathSystem {
protected:
    /// How many times the call allocated on this thread.
    template <class Call>
    static size_t CountAllocations(const Call& call) {
        const size_t unBefore = t_unAllocations;
        call();
        return t_unAllocations - unBefore;
    }
};

// A driver writes its input values in every sample, the compositor and clients read theirs in
// every frame: with the handles known, neither may allocate, also through an alias.
TEST_F(SteadyPaths, AReadOrAWriteOfOneValueAllocatesNothing) {
    const auto ulHand = CreateDevice(1);
    ASSERT_EQ(m_pathManager.SetAliasPath(m_paths.ToHandle("/user/hand/left"), k_ulRootPathContainer,
                                         ulHand),
              TrackedProp_Success);
    const struct {
        const char* pchPath;
        PropertyContainerHandle_t ulWrittenTo;
        PropertyContainerHandle_t ulReadFrom;
    } cases[] = {{"/plain/value", k_ulRootPathContainer, k_ulRootPathContainer},
                 {"/input/trigger/value", ulHand, k_ulRootPathContainer},
                 {"/input/grip/value", ulHand, ulHand}};
    for (const auto& [pchPath, ulWrittenTo, ulReadFrom] : cases) {
        SCOPED_TRACE(pchPath);
        const std::string sReadPath =
            ulReadFrom == ulWrittenTo ? pchPath : std::string("/user/hand/left") + pchPath;
        const PathHandle_t ulWritten = m_paths.ToHandle(pchPath);
        const PathHandle_t ulRead = m_paths.ToHandle(sReadPath.c_str());
        ASSERT_EQ(m_paths.Set(ulWrittenTo, ulWritten, 0.25f), TrackedProp_Success);
        float flRead = 0;

        for (float flValue : {0.5f, 0.75f}) {
            EXPECT_EQ(CountAllocations([&] {
                          EXPECT_EQ(m_paths.Set(ulWrittenTo, ulWritten, flValue),
                                    TrackedProp_Success);
                          flRead = m_paths.Get<float>(ulReadFrom, ulRead);
                      }),
                      0u);
            EXPECT_EQ(flRead, flValue);
        }
    }
}

} // namespace
