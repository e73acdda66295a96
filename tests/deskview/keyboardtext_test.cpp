/*
 * Runs short byte sequences through TranslateKeyboardText and compares the keys that come out. The
 * test copies a row of the table into an eight-byte array, checks that each resulting character is
 * a press followed by its release, and reduces the pair to one Typed_t. The table can therefore
 * list characters instead of single key events.
 */
#include "deskview/keyboardtext.h"

#include <gtest/gtest.h>

#include <string>

namespace {

/// Each character's press and release, by named key or code point.
struct Typed_t {
    // VirtualKey_None marks a character known by its code point alone. Arrows carry a key and code
    // point 0, while backspace and line feed carry both.
    EVirtualKey eKey;
    uint32_t unCodePoint;
    bool operator==(const Typed_t&) const = default;
};

struct TextCase_t {
    const char* pchName;
    // A std::string can hold a zero byte, but the row must then give the length, or the
    // constructor would stop at that zero.
    std::string sBytes; ///< Up to 8, as the keyboard event carries them.
    std::vector<Typed_t> expected;
};

// Bad UTF-8 ends the typing but keeps what came before it, whereas an escape that starts no arrow
// is skipped alone. The surrogate halves D83D and DE00 join to 0x10000 + 0x3D x 0x400 + 0x200 =
// 0x1F600. An arrow takes three bytes, so an escape in the seventh of eight cannot start one.
const TextCase_t k_textCases[] = {
    {"plain letters", "ab", {{VirtualKey_None, 'a'}, {VirtualKey_None, 'b'}}},
    {"two-byte letter", "\xC3\xA9", {{VirtualKey_None, 0xE9}}},
    {"four-byte emoji", "\xF0\x9F\x98\x80", {{VirtualKey_None, 0x1F600}}},
    {"surrogate halves of six bytes", "\xED\xA0\xBD\xED\xB8\x80", {{VirtualKey_None, 0x1F600}}},
    {"arrows", "\x1B[A\x1B[D", {{VirtualKey_Up, 0}, {VirtualKey_Left, 0}}},
    {"a lone escape types nothing", "\x1B", {}},
    {"an escape without an arrow skips only itself",
     "\x1B[Zq",
     {{VirtualKey_None, '['}, {VirtualKey_None, 'Z'}, {VirtualKey_None, 'q'}}},
    {"an arrow that ends the text",
     std::string("abcde\x1B[A", 8),
     {{VirtualKey_None, 'a'},
      {VirtualKey_None, 'b'},
      {VirtualKey_None, 'c'},
      {VirtualKey_None, 'd'},
      {VirtualKey_None, 'e'},
      {VirtualKey_Up, 0}}},
    {"an escape too near the end is no arrow",
     std::string("abcdef\x1B[", 8),
     {{VirtualKey_None, 'a'},
      {VirtualKey_None, 'b'},
      {VirtualKey_None, 'c'},
      {VirtualKey_None, 'd'},
      {VirtualKey_None, 'e'},
      {VirtualKey_None, 'f'},
      {VirtualKey_None, '['}}},
    {"backspace and line feed are named keys",
     "\b\n",
     {{VirtualKey_Back, 8}, {VirtualKey_Return, 10}}},
    {"an invalid byte stops the text", "a\xFFz", {{VirtualKey_None, 'a'}}},
    {"a cut sequence stops the text", "a\xC3", {{VirtualKey_None, 'a'}}},
    {"an overlong form stops the text", "\xC0\xAFx", {}},
    {"a lone surrogate stops the text", "\xED\xA0\x80x", {}},
    {"a noncharacter stops the text", "\xEF\xBF\xBEx", {}},
    {"a zero byte ends it", std::string("a\0b", 3), {{VirtualKey_None, 'a'}}},
    {"nothing beyond eight bytes",
     "12345678",
     {{VirtualKey_None, '1'},
      {VirtualKey_None, '2'},
      {VirtualKey_None, '3'},
      {VirtualKey_None, '4'},
      {VirtualKey_None, '5'},
      {VirtualKey_None, '6'},
      {VirtualKey_None, '7'},
      {VirtualKey_None, '8'}}},
};

TEST(KeyboardText, EachCharacterIsOnePressAndReleaseAndBadTextStopsTheTyping) {
    for (const TextCase_t& textCase : k_textCases) {
        SCOPED_TRACE(textCase.pchName);
        // The zero fill ends shorter texts. A text of eight bytes leaves no terminator, so the
        // translation has to stop at the array's size.
        char rchInput[8] = {};
        std::copy_n(textCase.sBytes.begin(), std::min<size_t>(8, textCase.sBytes.size()), rchInput);
        const std::vector<std::vector<KeyInput_t>> characters = TranslateKeyboardText(rchInput);
        std::vector<Typed_t> typed;
        for (const std::vector<KeyInput_t>& character : characters) {
            // The checks below index both events, so a wrong count must end the test here.
            ASSERT_EQ(character.size(), 2u);
            // The key and code point are compared with themselves, which leaves the last field as
            // the real check: false for the press.
            EXPECT_EQ(character[0],
                      (KeyInput_t{character[0].eVirtualKey, character[0].unCodePoint, false}));
            // Built from the press, so the release must name the same key and code point, with
            // true in the last field.
            EXPECT_EQ(character[1],
                      (KeyInput_t{character[0].eVirtualKey, character[0].unCodePoint, true}));
            typed.push_back({character[0].eVirtualKey, character[0].unCodePoint});
        }
        EXPECT_EQ(typed, textCase.expected);
    }
}

} // namespace
