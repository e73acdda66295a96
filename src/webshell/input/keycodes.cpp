#include "webshell/input/keycodes.h"

#include "vrcore/assert.h"

#include <array>
#include <mutex>

namespace {

struct KeyRow_t {
    int32_t nKeyCode;
    int32_t nVirtualKey;
    uint32_t unKeySym; ///< X11; the unshifted symbol of the key.
};

// clang-format off
constexpr KeyRow_t k_keyRows[] = {
    {0, 0, 0},
    // Digits 0 to 9.
    {1, 48, 0x030}, {2, 49, 0x031}, {3, 50, 0x032}, {4, 51, 0x033}, {5, 52, 0x034},
    {6, 53, 0x035}, {7, 54, 0x036}, {8, 55, 0x037}, {9, 56, 0x038}, {10, 57, 0x039},
    // Letters A to Z.
    {11, 65, 0x061}, {12, 66, 0x062}, {13, 67, 0x063}, {14, 68, 0x064}, {15, 69, 0x065},
    {16, 70, 0x066}, {17, 71, 0x067}, {18, 72, 0x068}, {19, 73, 0x069}, {20, 74, 0x06a},
    {21, 75, 0x06b}, {22, 76, 0x06c}, {23, 77, 0x06d}, {24, 78, 0x06e}, {25, 79, 0x06f},
    {26, 80, 0x070}, {27, 81, 0x071}, {28, 82, 0x072}, {29, 83, 0x073}, {30, 84, 0x074},
    {31, 85, 0x075}, {32, 86, 0x076}, {33, 87, 0x077}, {34, 88, 0x078}, {35, 89, 0x079},
    {36, 90, 0x07a},
    // Keypad 0 to 9.
    {37, 96, 0xffb0}, {38, 97, 0xffb1}, {39, 98, 0xffb2}, {40, 99, 0xffb3}, {41, 100, 0xffb4},
    {42, 101, 0xffb5}, {43, 102, 0xffb6}, {44, 103, 0xffb7}, {45, 104, 0xffb8},
    {46, 105, 0xffb9},
    // Keypad divide, multiply, minus, plus, enter, decimal point, equals; clear.
    {47, 111, 0xffaf}, {48, 106, 0xffaa}, {49, 109, 0xffad}, {50, 107, 0xffab},
    {51, 13, 0xff8d}, {52, 110, 0xffae}, {53, 0, 0xffbd}, {54, 12, 0xff0b},
    // [ ] ; ' ` , . / \ - =
    {55, 219, 0x05b}, {56, 221, 0x05d}, {57, 186, 0x03b}, {58, 222, 0x027}, {59, 192, 0x060},
    {60, 188, 0x02c}, {61, 190, 0x02e}, {62, 191, 0x02f}, {63, 220, 0x05c}, {64, 189, 0x02d},
    {65, 187, 0x03d},
    // Enter, space, backspace, tab; caps lock, num lock, escape, scroll lock.
    {66, 13, 0xff0d}, {67, 32, 0x020}, {68, 8, 0xff08}, {69, 9, 0xff09},
    {70, 20, 0xffe5}, {71, 144, 0xff7f}, {72, 27, 0xff1b}, {73, 145, 0xff14},
    // Insert, delete, home, end, page up, page down; pause.
    {74, 45, 0xff63}, {75, 46, 0xffff}, {76, 36, 0xff50}, {77, 35, 0xff57}, {78, 33, 0xff55},
    {79, 34, 0xff56}, {80, 19, 0xff13},
    // Right before left, so that the left-hand keys win the virtual keys they share.
    {82, 16, 0xffe2}, {81, 16, 0xffe1}, {84, 18, 0xffea}, {83, 18, 0xffe9},
    {86, 17, 0xffe4}, {85, 17, 0xffe3},
    // Left and right Windows keys, application menu; up, left, down, right.
    {87, 91, 0xffeb}, {88, 92, 0xffec}, {89, 93, 0xff67},
    {90, 38, 0xff52}, {91, 37, 0xff51}, {92, 40, 0xff54}, {93, 39, 0xff53},
    // F1 to F24.
    {94, 112, 0xffbe}, {95, 113, 0xffbf}, {96, 114, 0xffc0}, {97, 115, 0xffc1},
    {98, 116, 0xffc2}, {99, 117, 0xffc3}, {100, 118, 0xffc4}, {101, 119, 0xffc5},
    {102, 120, 0xffc6}, {103, 121, 0xffc7}, {104, 122, 0xffc8}, {105, 123, 0xffc9},
    {106, 124, 0xffca}, {107, 125, 0xffcb}, {108, 126, 0xffcc}, {109, 127, 0xffcd},
    {110, 128, 0xffce}, {111, 129, 0xffcf}, {112, 130, 0xffd0}, {113, 131, 0xffd1},
    {114, 132, 0xffd2}, {115, 133, 0xffd3}, {116, 134, 0xffd4}, {117, 135, 0xffd5},
    // Mute, volume down, volume up, next, previous, stop, play or pause.
    {121, 173, 0x1008ff12}, {122, 174, 0x1008ff11}, {123, 175, 0x1008ff13},
    {124, 176, 0x1008ff17}, {125, 177, 0x1008ff16}, {126, 178, 0x1008ff15},
    {127, 179, 0x1008ff14},
};
// clang-format on
static_assert(std::size(k_keyRows) == 125);

constexpr bool MayRepeatVirtualKey(int32_t nVirtualKey) {
    return nVirtualKey == 13 || nVirtualKey == 16 || nVirtualKey == 17 || nVirtualKey == 18;
}

struct KeyTables_t {
    std::array<int32_t, 256> keyCodeToVirtualKey{};
    std::array<int32_t, 256> virtualKeyToKeyCode{};
    std::array<uint32_t, 256> keyCodeToKeySym{};

    KeyTables_t() {
        std::array<bool, 256> virtualKeySeen{};
        std::array<bool, 256> keyCodeSeen{};
        for (const KeyRow_t& row : k_keyRows) {
            if (row.nVirtualKey != 0) {
                VR_ASSERT_MSG(!virtualKeySeen[row.nVirtualKey] ||
                                  MayRepeatVirtualKey(row.nVirtualKey),
                              "Only enter, left shift, left alt and left control may repeat a "
                              "virtual key (%d)",
                              row.nVirtualKey);
                virtualKeySeen[row.nVirtualKey] = true;
                virtualKeyToKeyCode[row.nVirtualKey] = row.nKeyCode;
            }
            VR_ASSERT_MSG(!keyCodeSeen[row.nKeyCode], "Key code %d is in the table twice",
                          row.nKeyCode);
            keyCodeSeen[row.nKeyCode] = true;
            keyCodeToVirtualKey[row.nKeyCode] = row.nVirtualKey;
            keyCodeToKeySym[row.nKeyCode] = row.unKeySym;
        }
    }
};

// A function-local static: concurrent first callers wait for the first to build it.
const KeyTables_t& GetKeyTables() {
    static const KeyTables_t tables;
    return tables;
}

} // namespace

int32_t KeyCodeToVirtualKey(int32_t nKeyCode) {
    if (nKeyCode < 0 || nKeyCode > 255) {
        VR_ASSERT_FAILED("KeyCodeToVirtualKey: key code %d is out of range", nKeyCode);
        return -1;
    }
    return GetKeyTables().keyCodeToVirtualKey[nKeyCode];
}

int32_t VirtualKeyToKeyCode(int32_t nVirtualKey) {
    if (nVirtualKey < 0 || nVirtualKey > 255) {
        VR_ASSERT_FAILED("VirtualKeyToKeyCode: virtual key %d is out of range", nVirtualKey);
        return 0;
    }
    return GetKeyTables().virtualKeyToKeyCode[nVirtualKey];
}

uint32_t KeyCodeToKeySym(int32_t nKeyCode) {
    return nKeyCode >= 0 && nKeyCode <= 255 ? GetKeyTables().keyCodeToKeySym[nKeyCode] : 0;
}
