#pragma once

#include "support/privatefolders.h"

#include <initializer_list>
#include <string_view>

namespace support {

/// Programs that find their tools up from where they lie, as the radio library finds the link
/// program, write files in the tools folder, and so do tools that write beside themselves: tests
/// that run at once would share those files in the build's folder. This runs the current test
/// again from a copy of this program in the test's own folders, beside a copy of the build's
/// tools, with the named libraries that it loads from beside itself. It returns true in that
/// copy, which goes on with the test; in the test's own process it waits for the copy, fails with
/// what the copy printed unless it passed, and returns false.
[[nodiscard]] bool RunBesideOwnTools(const CPrivateFolders& folders,
                                     std::initializer_list<std::string_view> libraries);

} // namespace support
