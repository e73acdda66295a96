/*
 * Builds the table that turns a character code into the fields of a key event. Hand-written rows
 * go in first; a loop then derives the remaining plain characters from the key code tables. That
 * order matters, because the loop knows a finished entry by its nonzero character.
 */
#include "webshell/input/keytemplates.h"

#include "webshell/input/keycodes.h"

namespace {

// bEscaped picks the table and ucCharacter the entry; being unsigned, it stays within the 256
// entries.
struct TemplateRow_t {
    bool bEscaped;
    unsigned char ucCharacter;
    int32_t nWindowsKeyCode;
    int32_t nNativeKeyCode;
    char16_t character;
    char16_t unmodifiedCharacter;
    uint32_t unModifiers;
    bool bIsSystemKey;
};

constexpr TemplateRow_t k_templateRows[] = {
    {false, '\n', 13, 0x1C, 13, 0, 0, true},
    {false, '\b', 8, 0x0E, 8, 8, 0, false},
    {false, '!', 0x31, 0x02, '!', 0x31, BrowserModifier_Shift, false},
    {false, '#', 0x33, 0x04, '#', 0x33, BrowserModifier_Shift, false},
    {false, '$', 0x34, 0x05, '$', 0x34, BrowserModifier_Shift, false},
    {false, '%', 0x35, 0x06, '%', 0x35, BrowserModifier_Shift, false},
    {false, '&', 0x37, 0x08, '&', 0x37, BrowserModifier_Shift, false},
    {false, '(', 0x39, 0x0A, '(', 0x39, BrowserModifier_Shift, false},
    {false, '\'', 0xDE, 0x28, '\'', '\'', 0, false},
    {false, '.', 0xBE, 0x34, '.', '.', 0, false},
    {true, 'A', 0x26, 0xC8, 0, 0, 0, false}, // up
    {true, 'B', 0x28, 0xD0, 0, 0, 0, false}, // down
    {true, 'C', 0x27, 0xCD, 0, 0, 0, false}, // right
    {true, 'D', 0x25, 0xCB, 0, 0, 0, false}, // left
};

KeyTemplates_t BuildKeyTemplates() {
    KeyTemplates_t templates;
    for (const TemplateRow_t& row : k_templateRows) {
        auto& table = row.bEscaped ? templates.escaped : templates.plain;
        // Event type and key symbol are not set here or in the loop, so they keep their defaults
        // in every template.
        table[row.ucCharacter] = {.unModifiers = row.unModifiers,
                                  .nWindowsKeyCode = row.nWindowsKeyCode,
                                  .nNativeKeyCode = row.nNativeKeyCode,
                                  .bIsSystemKey = row.bIsSystemKey,
                                  .character = row.character,
                                  .unmodifiedCharacter = row.unmodifiedCharacter};
    }
    // Control codes without a row keep an empty template, as do escaped characters other than A to
    // D.
    for (int nCharacter = 32; nCharacter < 256; ++nCharacter) {
        BrowserKeyEvent_t& entry = templates.plain[nCharacter];
        if (entry.character != 0)
            continue;
        // Read as a virtual key, so that a character without a key of its own gets no key.
        const int nUpper =
            nCharacter >= 'a' && nCharacter <= 'z' ? nCharacter - 'a' + 'A' : nCharacter;
        // For 'a' (97), nUpper is 65, which gives key code 11 and then virtual key 65 again.
        const int32_t nKeyCode = VirtualKeyToKeyCode(nUpper);
        entry.nNativeKeyCode = nKeyCode ? KeyCodeToVirtualKey(nKeyCode) : 0;
        // The character keeps its case: 'a' and 'A' share a key but store 97 and 65.
        entry.character = entry.unmodifiedCharacter = static_cast<char16_t>(nCharacter);
    }
    return templates;
}

} // namespace

const KeyTemplates_t& GetKeyTemplates() {
    // Concurrent first callers wait until the table is built; afterwards it is only read.
    static const KeyTemplates_t templates = BuildKeyTemplates();
    return templates;
}
