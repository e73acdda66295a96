#pragma once

#include "os/display/choicebox.h"
#include "scenemixer/passes/passtypes.h"

#include <optional>
#include <vector>

/// The commands of the mirror window's menu, which a right click in the window opens.
enum EMirrorMenuCommand : int32_t {
    MirrorMenu_CenterView = 1124,
    MirrorMenu_LeftEye = 1125,
    MirrorMenu_RightEye = 1126,
    MirrorMenu_BothEyes = 1127,
    MirrorMenu_Screenshot = 1128,
    MirrorMenu_ScreenshotAll = 1129,
    MirrorMenu_DeveloperMode = 1130,
    MirrorMenu_ExitCompositor = 1131,
};

/// The items in their order, the chosen mirror mode and developer mode marked. A mode of the
/// setting that is none of the four marks the centre view.
std::vector<os::Choice_t> ListMirrorMenu(int32_t nMirrorView, bool bDeveloperMode);

/// Null for a command that chooses no mirror mode.
std::optional<EMirrorMode> MirrorModeOfCommand(int32_t nCommand);

/// The command of the item that marks this mode of the setting.
int32_t CommandOfMirrorView(int32_t nMirrorView);
