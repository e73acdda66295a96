#include "vrcommon/registry/interfaceregistry.h"

#include <gtest/gtest.h>

#include <array>
#include <thread>

namespace {

TEST(InterfaceRegistry, TheNewestRegistrationOfExactlyThatNameAnswers) {
    static int s_nFirst, s_nSecond, s_nThird;
    RegisterGenericInterface("IThing_001", &s_nFirst);
    {
        GenericInterfaceRegistration shadow("IThing_001", &s_nSecond);
        EXPECT_EQ(CreateRegisteredInterface("IThing_001"), &s_nSecond);
    }
    EXPECT_EQ(CreateRegisteredInterface("IThing_001"), &s_nFirst);
    ReplaceInterfaceRegistration("IThing_001", &s_nThird);
    EXPECT_EQ(CreateRegisteredInterface("IThing_001"), &s_nThird);

    EXPECT_EQ(CreateRegisteredInterfaceFor("IThing_001", &s_nFirst), nullptr);
    for (const char* pchName : {"ithing_001", "IThing", "IThing_001 ", ""})
        EXPECT_FALSE(IsInterfaceVersionRegistered(pchName)) << pchName;
}

TEST(InterfaceRegistry, EachOwnerGetsOneAdapterHoweverManyThreadsAsk) {
    struct Adapter_t {
        explicit Adapter_t(int& nOwner) : pOwner(&nOwner) {}
        int* pOwner;
    };
    PerOwnerInterfaceRegistration<Adapter_t, Adapter_t, int> registration("IOwned_001");
    EXPECT_EQ(CreateRegisteredInterface("IOwned_001"), nullptr);

    std::array<int, 2000> owners{};
    std::array<std::vector<void*>, 4> answers;
    {
        std::vector<std::jthread> threads;
        for (std::vector<void*>& adapters : answers) {
            threads.emplace_back([&] {
                for (int& nOwner : owners)
                    adapters.push_back(CreateRegisteredInterfaceFor("IOwned_001", &nOwner));
            });
        }
    }
    for (const std::vector<void*>& adapters : answers)
        EXPECT_TRUE(adapters == answers[0]);
    EXPECT_EQ(static_cast<Adapter_t*>(answers[0].back())->pOwner, &owners.back());
}

} // namespace
