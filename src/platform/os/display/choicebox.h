#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace os {

struct Choice_t {
    int32_t nId;
    std::string sLabel;
};

/// Shows the choices as a row of buttons in a small window of their own and waits until one is
/// taken; Return takes nReturnChoice. Null where there is no desktop or the window is closed.
/// Any thread: the window is shown by a program of its own, started from beside this module.
/// Where that program could not start or did not answer, psProblem says why.
std::optional<int32_t> AskForChoice(const std::string& sTitle, const std::string& sText,
                                    std::span<const Choice_t> choices,
                                    std::optional<int32_t> nReturnChoice = std::nullopt,
                                    std::string* psProblem = nullptr);

} // namespace os
