/*
 * Reports a failed test from the fixture's destructor, which runs before that of its
 * CPrivateFolders base, so the logs and folders still exist to be printed and copied.
 */
#include "support/privatesystem.h"

#include <algorithm>
#include <iostream>

namespace support {

PrivateSystem::~PrivateSystem() {
    if (!HasFailure())
        return;
    PrintLogs();
    const testing::TestInfo* pTest = testing::UnitTest::GetInstance()->current_test_info();
    // Parameterised tests have a "/" in their names.
    std::string sName = std::string(pTest->test_suite_name()) + "." + pTest->name();
    // A slash would make nested folders: "All/Suite.Case/0" becomes "All.Suite.Case.0".
    std::ranges::replace(sName, '/', '.');
    if (const std::string sKept = KeepFolders(sName); !sKept.empty())
        std::cerr << "The logs, dumps and files of this test are kept in " << sKept << '\n';
}

} // namespace support
