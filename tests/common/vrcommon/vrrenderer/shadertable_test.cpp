#include "support/childprocess.h"
#include "support/logcapture.h"
#include "support/privatefolders.h"
#include "vrcommon/vrrenderer/shadertable.h"
#include "vrcore/strings.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

const ShaderStage_t* const k_stages[] = {&k_vertexShaders, &k_pixelShaders, &k_computeShaders};

size_t CountOf(const std::string& sText, const std::string& sPart) {
    size_t unCount = 0;
    for (size_t unAt = sText.find(sPart); unAt != std::string::npos;
         unAt = sText.find(sPart, unAt + 1))
        ++unCount;
    return unCount;
}

// Every placeholder is compiled from the one magenta source of its stage, so the runtime's files of
// the shaders that the table marks are all alike, and no real shader's file is like them.
TEST(PlaceholderShaders, TheTableMarksExactlyTheFilesThatTheBuildMadeFromThePlaceholders) {
    for (const ShaderStage_t* pStage : k_stages) {
        SCOPED_TRACE(pStage->pchName);
        std::optional<std::string> placeholder;
        for (const ShaderFile_t& file : pStage->files)
            if (file.bPlaceholder && file.pchD3D11Name)
                placeholder = support::ReadFile(support::RuntimePath(
                    FormatString("resources/shaders/d3d11/%s.fxo", file.pchD3D11Name)));
        if (!placeholder)
            continue;
        ASSERT_FALSE(placeholder->empty());
        for (const ShaderFile_t& file : pStage->files) {
            if (!file.pchD3D11Name)
                continue;
            const std::string sCode = support::ReadFile(support::RuntimePath(
                FormatString("resources/shaders/d3d11/%s.fxo", file.pchD3D11Name)));
            EXPECT_EQ(sCode == *placeholder, file.bPlaceholder) << file.pchD3D11Name;
        }
    }
}

// Its failures show in its output and exit code.
CHILD_PROCESS(ReportingEachShaderTwice) {
    const support::CLogCapture capture;
    for (int nPass = 0; nPass < 2; ++nPass)
        for (const ShaderStage_t* pStage : k_stages)
            for (size_t unId = 0; unId < pStage->files.size(); ++unId)
                ReportPlaceholderShader(*pStage, unId);

    const std::string sLog = capture.Text();
    for (const ShaderStage_t* pStage : k_stages) {
        for (size_t unId = 0; unId < pStage->files.size(); ++unId) {
            const ShaderFile_t& file = pStage->files[unId];
            const std::string sLine =
                FormatString("%s %s shader %s (id %zu)", k_pchPlaceholderShaderError,
                             pStage->pchName, file.pchVulkanName, unId);
            EXPECT_EQ(CountOf(sLog, sLine), file.bPlaceholder ? 1u : 0u) << sLine;
        }
    }
    return 0;
}

TEST(PlaceholderShaders, EachUsedPlaceholderIsReportedOnceAndNoRealShaderIs) {
    // The reports are once a process, and the renderer's other tests in this one draw with
    // placeholders too.
    auto child = support::StartChild("ReportingEachShaderTwice");
    const std::string sOutput = child.ReadAll();
    EXPECT_EQ(child.Wait(), 0) << sOutput;
}

} // namespace
