#include "support/childprocess.h"
#include "support/crashguard.h"
#include "support/privatefolders.h"
#include "support/sanitizerreports.h"

#include <gmock/gmock.h>

int main(int argc, char** argv) {
    // A child may use EXPECT and ASSERT too: a failure shows in its exit code.
    if (const auto nCode = support::RunChildIfAsked(argc, argv))
        return *nCode != 0 ? *nCode : testing::UnitTest::GetInstance()->Failed();
    const support::CPrivateHome home;
    support::KillDescendantsOnCrash();
    testing::InitGoogleMock(&argc, argv);
    support::CSanitizerReportListener::InstallIfSanitized();
    return RUN_ALL_TESTS();
}
