#include "gpu/vulkan/librarystatic.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace {

using gpu::CLibraryStatic;

/// Counts its uses, and calls back when it ends, as a kept instance's end logs.
struct Kept_t {
    int nUses = 0;
    std::function<void()> fnOnEnd;

    Kept_t() = default;
    Kept_t(Kept_t&& other) noexcept
        : nUses(other.nUses), fnOnEnd(std::exchange(other.fnOnEnd, nullptr)) {}
    ~Kept_t() {
        if (fnOnEnd)
            fnOnEnd();
    }
};

TEST(LibraryStatic, KeepsItsValueUntilItsEndAndIsFoundEndedAfterwards) {
    CLibraryStatic<Kept_t> holder;
    int nEnds = 0;
    std::optional<bool> bUsedWhileEnding;
    {
        const CLibraryStatic<Kept_t>::CEnd end(holder);
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(holder.Use([](Kept_t& kept) { ++kept.nUses; }));
        EXPECT_TRUE(holder.Use([&](Kept_t& kept) {
            EXPECT_EQ(kept.nUses, 3) << "one value, made on first use";
            // The end runs outside the holder's lock, so that it may call in again.
            kept.fnOnEnd = [&] {
                ++nEnds;
                bUsedWhileEnding = holder.Use([](Kept_t&) {});
            };
        }));
        EXPECT_EQ(nEnds, 0);
    }
    EXPECT_EQ(nEnds, 1);
    EXPECT_EQ(bUsedWhileEnding, false);

    bool bCalled = false;
    EXPECT_FALSE(holder.Use([&](Kept_t&) { bCalled = true; }));
    EXPECT_FALSE(bCalled) << "a late caller goes on without the value";
    EXPECT_EQ(nEnds, 1) << "nor is it made again";
}

} // namespace
