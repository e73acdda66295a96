#pragma once

#include <string>

/// Asks the person at the PC a yes/no question.
class ITRLQuestionBox {
public:
    /// True only for yes; a box that cannot be shown answers no.
    virtual bool AskYesNo(const std::string& sTitle, const std::string& sQuestion) = 0;

protected:
    ~ITRLQuestionBox() = default;
};
