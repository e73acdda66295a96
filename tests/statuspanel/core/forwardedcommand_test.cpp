/*
 * Runs ClassifyForwardedCommand over a table of command texts and compares the kind and the
 * argument it returns for each.
 */
#include "statuspanel/core/forwardedcommand.h"

#include <gtest/gtest.h>

namespace {

TEST(ForwardedCommand, IsTakenByItsPrefixOrSuffixInAnyCase) {
    using EKind = ForwardedCommand_t::EKind;
    struct Case_t {
        const char* pchText;
        EKind eKind;
        const char* pchArgument;
    };
    // Blanks around the address after -launchurl are dropped, and with nothing but blanks the
    // command is ignored. Capitals do not affect the match but stay in the argument. A manifest's
    // ending must come last, so "game.vrmanifest.txt" is ignored.
    const Case_t k_cases[] = {
        {"statuspanel://quit", EKind::Url, "statuspanel://quit"},
        {"STATUSPANEL://Quit", EKind::Url, "STATUSPANEL://Quit"},
        {"-launchurl  statuspanel://quit ", EKind::LaunchUrl, "statuspanel://quit"},
        {"-LaunchUrl https://x", EKind::LaunchUrl, "https://x"},
        {"-launchurl   ", EKind::Ignored, ""},
        {"/home/a b/game.VRManifest", EKind::Manifest, "/home/a b/game.VRManifest"},
        {"-nohome", EKind::Ignored, ""},
        {"game.vrmanifest.txt", EKind::Ignored, ""},
    };
    for (const Case_t& test : k_cases) {
        const ForwardedCommand_t command =
            ClassifyForwardedCommand(QString::fromUtf8(test.pchText));
        EXPECT_EQ(command.eKind, test.eKind) << test.pchText;
        EXPECT_EQ(command.sArgument.toStdString(), test.pchArgument) << test.pchText;
    }
}

} // namespace
