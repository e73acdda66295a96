#pragma once

#include "tethra/driver_tethra/session/itrlquestionbox.h"

#include <string>

/// The desktop's question box, in a small window of its own.
class TRLDesktopQuestionBox final : public ITRLQuestionBox {
public:
    bool AskYesNo(const std::string& sTitle, const std::string& sQuestion) override;
};
