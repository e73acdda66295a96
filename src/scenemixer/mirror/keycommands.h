#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

/// The keys without a character that mean something, by SDL's key codes.
enum EKeyCode : int32_t {
    Key_Escape = 27,
    Key_F1 = 1 << 30 | 58,
    Key_F2,
    Key_F3,
    Key_F5 = Key_F1 + 4,
    Key_F6,
    Key_F7,
    Key_F8,
    Key_F9,
    Key_F10,
    Key_PageUp = 1 << 30 | 75,
    Key_PageDown = 1 << 30 | 78,
};

/// A message for the compositor's mailbox.
struct KeyCommand_t {
    std::string_view svType;
    char chArgument = 0; ///< Of a request to the headset.

    bool operator==(const KeyCommand_t&) const = default;
};

/// Turns what is typed into the compositor's windows into its debug commands.
class CKeyCommands {
public:
    std::optional<KeyCommand_t> OnKeyDown(int32_t nKey, bool bGpuProfiling);
    std::optional<KeyCommand_t> OnCharacter(char ch, bool bMotionVectorDebugging);

    bool IsDeveloperMode() const { return m_bDeveloperMode; }
    void ToggleDeveloperMode() { m_bDeveloperMode = !m_bDeveloperMode; }

private:
    bool AdvanceUnlockSequence(char ch);

    size_t m_unUnlockProgress = 0;
    bool m_bDeveloperMode = false;
    bool m_bLettersGoToHeadset = false;
};
