#include "tethra/driver_tethra/session/trldesktopquestionbox.h"

#include "tethra/driver_tethra/session/trldriverlog.h"

#include "os/display/choicebox.h"

#include <array>

namespace {

enum EAnswer : int32_t { Answer_No = 0, Answer_Yes = 1 };

} // namespace

bool TRLDesktopQuestionBox::AskYesNo(const std::string& sTitle, const std::string& sQuestion) {
    const std::array<os::Choice_t, 2> k_choices{{{Answer_Yes, "Yes"}, {Answer_No, "No"}}};
    std::string sProblem;
    const std::optional<int32_t> nAnswer =
        os::AskForChoice(sTitle, sQuestion, k_choices, Answer_Yes, &sProblem);
    if (!sProblem.empty())
        TRLLogMessage(false, "Could not ask \"%s\": %s\n", sTitle.c_str(), sProblem.c_str());
    return nAnswer == Answer_Yes;
}
