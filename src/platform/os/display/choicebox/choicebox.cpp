// choicebox TITLE TEXT RETURN_ID [ID LABEL]...
// Shows the buttons in a row, waits until one is taken and prints its id on standard output.
// RETURN_ID is the id that the Return key takes, or empty. Exits with 1 when nothing was chosen.

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

bool ParseId(const char* pchText, int& nId) {
    char* pchEnd = nullptr;
    const long nValue = std::strtol(pchText, &pchEnd, 10);
    if (!*pchText || *pchEnd || nValue < INT32_MIN || nValue > INT32_MAX)
        return false;
    nId = static_cast<int>(nValue);
    return true;
}

} // namespace

int main(int nArguments, char** ppchArguments) {
    if (nArguments < 4 || (nArguments - 4) % 2 != 0) {
        std::fprintf(stderr, "usage: choicebox TITLE TEXT RETURN_ID [ID LABEL]...\n");
        return 2;
    }
    int nReturnChoice = 0;
    const bool bReturnChoice = ParseId(ppchArguments[3], nReturnChoice);

    std::vector<SDL_MessageBoxButtonData> buttons;
    for (int nArgument = 4; nArgument < nArguments; nArgument += 2) {
        int nId = 0;
        if (!ParseId(ppchArguments[nArgument], nId)) {
            std::fprintf(stderr, "choicebox: \"%s\" is no button id\n", ppchArguments[nArgument]);
            return 2;
        }
        buttons.push_back({bReturnChoice && nId == nReturnChoice
                               ? Uint32{SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT}
                               : 0,
                           nId, ppchArguments[nArgument + 1]});
    }
    const SDL_MessageBoxData box{.flags = SDL_MESSAGEBOX_INFORMATION |
                                          SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT,
                                 .title = ppchArguments[1],
                                 .message = ppchArguments[2],
                                 .numbuttons = static_cast<int>(buttons.size()),
                                 .buttons = buttons.data()};
    int nChosen = -1;
    if (SDL_ShowMessageBox(&box, &nChosen) != 0) {
        std::fprintf(stderr, "choicebox: %s\n", SDL_GetError());
        return 1;
    }
    bool bOffered = false;
    for (const SDL_MessageBoxButtonData& button : buttons)
        bOffered = bOffered || button.buttonid == nChosen;
    if (!bOffered)
        return 1;
    std::printf("%d\n", nChosen);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
