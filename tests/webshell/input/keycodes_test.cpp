#include "webshell/input/keycodes.h"

#include "vrcore/asserthandler.h"

#include <gtest/gtest.h>

namespace {

/// Counts the asserts that fail while it lives.
class CAssertCounter {
public:
    int Count() const { return m_nAsserts; }

private:
    int m_nAsserts = 0;
    CAssertHandlerRegistration m_registration{
        [this](const char*, const char*, uint32_t, bool, void*, bool*) { ++m_nAsserts; }};
};

TEST(KeyCodes, MapBetweenKeyCodesVirtualKeysAndKeySymbols) {
    const struct {
        int32_t nKeyCode;
        int32_t nVirtualKey;
        uint32_t unKeySym;
    } keys[] = {
        {1, '0', '0'},
        {36, 'Z', 'z'},
        {37, 96, 0xffb0},
        {51, 13, 0xff8d},
        {53, 0, 0xffbd},
        {55, 219, '['},
        {65, 187, '='},
        {66, 13, 0xff0d},
        {68, 8, 0xff08},
        {72, 27, 0xff1b},
        {82, 16, 0xffe2},
        {81, 16, 0xffe1},
        {85, 17, 0xffe3},
        {90, 38, 0xff52},
        {93, 39, 0xff53},
        {94, 112, 0xffbe},
        {117, 135, 0xffd5},
        {121, 173, 0x1008ff12},
        {127, 179, 0x1008ff14},
        {118, 0, 0},
        {0, 0, 0},
        {200, 0, 0},
    };
    CAssertCounter asserts;
    for (const auto& key : keys) {
        EXPECT_EQ(KeyCodeToVirtualKey(key.nKeyCode), key.nVirtualKey) << key.nKeyCode;
        EXPECT_EQ(KeyCodeToKeySym(key.nKeyCode), key.unKeySym) << key.nKeyCode;
    }
    // Where keys share a virtual key, it names the left-hand or main one.
    const struct {
        int32_t nVirtualKey;
        int32_t nKeyCode;
    } virtualKeys[] = {{13, 66}, {16, 81}, {17, 85}, {18, 83}, {'A', 11}, {160, 0}, {0, 0}};
    for (const auto& key : virtualKeys)
        EXPECT_EQ(VirtualKeyToKeyCode(key.nVirtualKey), key.nKeyCode) << key.nVirtualKey;
    EXPECT_EQ(asserts.Count(), 0);

    EXPECT_EQ(KeyCodeToVirtualKey(300), -1);
    EXPECT_EQ(VirtualKeyToKeyCode(-1), 0);
    EXPECT_EQ(asserts.Count(), 2);
}

} // namespace
