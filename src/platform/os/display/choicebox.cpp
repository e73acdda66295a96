#include "os/display/choicebox.h"

#include <SDL.h>

#include <algorithm>
#include <vector>

namespace os {

std::optional<int32_t> AskForChoice(const std::string& sTitle, const std::string& sText,
                                    std::span<const Choice_t> choices,
                                    std::optional<int32_t> nReturnChoice) {
    std::vector<SDL_MessageBoxButtonData> buttons;
    for (const Choice_t& choice : choices)
        buttons.push_back(
            {choice.nId == nReturnChoice ? Uint32{SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT} : 0,
             choice.nId, choice.sLabel.c_str()});
    const SDL_MessageBoxData box{.flags = SDL_MESSAGEBOX_INFORMATION |
                                          SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT,
                                 .title = sTitle.c_str(),
                                 .message = sText.c_str(),
                                 .numbuttons = static_cast<int>(buttons.size()),
                                 .buttons = buttons.data()};
    int nChosen = -1;
    if (SDL_ShowMessageBox(&box, &nChosen) != 0 ||
        std::ranges::none_of(choices, [&](const Choice_t& c) { return c.nId == nChosen; }))
        return std::nullopt;
    return nChosen;
}

} // namespace os
