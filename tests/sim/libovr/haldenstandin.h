#pragma once

#include "libovr/haldencontrol.h"
#include "outside/libovrbinding.h"
#include "support/privatefolders.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

/// A system of the test's own, its control block over the stand-in runtime, and the runtime of
/// one API bound from the loader's path.
template <class Api>
class CHaldenStandIn : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_control);
        ASSERT_EQ(m_binding.Load(), OvrSuccess);
        m_pApi = m_binding.Get();
    }

    void TearDown() override {
        if (m_pApi)
            m_pApi->ovr_Shutdown();
    }

    /// Initialises the runtime and creates a session.
    OvrSession_t Start() {
        OvrInitParams_t params{};
        EXPECT_EQ(m_pApi->ovr_Initialize(&params), OvrSuccess);
        OvrSession_t session = nullptr;
        uint64_t ulLuid = 0;
        EXPECT_EQ(m_pApi->ovr_Create(&session, &ulLuid), OvrSuccess);
        return session;
    }

    template <class Change>
    auto Control(Change&& change) {
        return m_control->With(std::forward<Change>(change));
    }

    std::string LastErrorText() const {
        OvrErrorInfo_t info{};
        m_pApi->ovr_GetLastErrorInfo(&info);
        return info.achErrorString;
    }

    /// Polls until the condition holds, for at most five seconds.
    template <class Condition>
    static bool WaitFor(Condition&& condition) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!condition()) {
            std::this_thread::yield();
            if (std::chrono::steady_clock::now() > deadline)
                return false;
        }
        return true;
    }

    support::CPrivateFolders m_folders;
    std::optional<CHaldenControl> m_control = CHaldenControl::Open();
    COvrBinding<Api> m_binding;
    const Api* m_pApi = nullptr;
};
