#include "support/openxr/xrapplication.h"

using namespace support;
using namespace testing;

namespace {

using XrOwnLibraries = RunningSystem;

// The carrier exports a broken function under each name that the client library takes from
// tinygltf, jsoncpp and protobuf: the skeleton of a hand, the files of actions and the pipe's
// messages would each reach one.
TEST_F(XrOwnLibraries, AProgramWithItsOwnCopiesOfTheRuntimesLibrariesStillGetsTheirWork) {
    setenv("XR_RUNTIME_JSON", RuntimePath("quarnxr_linux64.json").c_str(), true);
    CChildProcess carrier = StartProgram({BuildPath("testbin/xrcarrier")});
    const std::string sOutput = carrier.ReadAll();
    EXPECT_THAT(sOutput, HasSubstr("first found: here"));
    EXPECT_THAT(sOutput, ContainsRegex("copies: [1-9][0-9]+"));
    EXPECT_THAT(sOutput, HasSubstr("instance\nsession\nhand tracker\nactions\ndone\n"));
    EXPECT_EQ(carrier.Wait(), 0) << sOutput;
}

} // namespace
