/*
 * Turns one GLSL fragment source into SPIR-V through glslang, with Vulkan 1.0 as the target. The
 * entry function builds a preamble of defines, parses the source with an includer that supplies
 * the text of each include, links the result and generates the words. A parse or link failure
 * returns early with glslang's log and leaves the SPIR-V unset. The library's process-wide setup
 * runs once before the first compile, and the rest of the working state is local to the call.
 */
#include "tethra/driver_tethra/video/trlshadercompiler.h"

#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <glslang/SPIRV/GlslangToSpv.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>

namespace {

struct BuiltInInclude_t {
    const char* pchName;
    const char* pchText;
};
constexpr BuiltInInclude_t k_builtInIncludes[] = {
    {
        "bindings.glsl",
#include "bindings.glsl.inc"
    },
    {
        "encodeconstants.glsl",
#include "encodeconstants.glsl.inc"
    },
};

/// Resolves includes in the source's folder first, then among the built-in ones.
class CIncluder final : public glslang::TShader::Includer {
public:
    explicit CIncluder(std::filesystem::path folder) : m_folder(std::move(folder)) {}

    IncludeResult* includeLocal(const char* pchName, const char*, size_t) override {
        const std::filesystem::path path = m_folder / pchName;
        // The file is opened anew for each include, so an edit in the folder takes effect at the
        // next compile.
        if (std::ifstream file(path); file) {
            std::ostringstream text;
            text << file.rdbuf();
            return Keep(path.string(), text.str());
        }
        for (const BuiltInInclude_t& include : k_builtInIncludes) {
            if (std::string_view(include.pchName) == pchName)
                return Keep(pchName, include.pchText);
        }
        // To glslang, null means that the include was not found, which ends up as an error in the
        // parse log.
        return nullptr;
    }
    IncludeResult* includeSystem(const char* pchName, const char* pchIncluder,
                                 size_t unDepth) override {
        return includeLocal(pchName, pchIncluder, unDepth);
    }
    void releaseInclude(IncludeResult* pResult) override {
        if (!pResult)
            return;
        delete static_cast<std::string*>(pResult->userData);
        delete pResult;
    }

private:
    // The result only points at the text, so the string goes on the heap and travels along as
    // userData; releaseInclude deletes both.
    static IncludeResult* Keep(const std::string& sName, std::string sText) {
        auto* pText = new std::string(std::move(sText));
        return new IncludeResult(sName, pText->data(), pText->size(), pText);
    }

    std::filesystem::path m_folder;
};

void InitializeOnce() {
    static std::once_flag s_once;
    std::call_once(s_once, [] { glslang::InitializeProcess(); });
}

} // namespace

TRLShaderCompileResult_t TRLCompileFragmentShader(const std::string& sPath,
                                                  std::string_view svSource,
                                                  std::string_view svPrecode, bool bChroma) {
    InitializeOnce();
    std::string sPreamble;
    // The preamble is handled ahead of the source, so the defines reach it without shifting the
    // line numbers in its messages.
    if (!svPrecode.empty())
        sPreamble += "#define PRECODE " + std::string(svPrecode) + "\n";
    if (bChroma)
        sPreamble += "#define PS_MAIN_CHROMA\n";
    // A string_view need not end in a null, but the null length array below makes glslang look for
    // one. The copy must also outlive the parse, because the shader keeps the pointer.
    const std::string sSource(svSource);
    const char* const pchSource = sSource.c_str();
    const char* const pchName = sPath.c_str();

    glslang::TShader shader(EShLangFragment);
    shader.setStringsWithLengthsAndNames(&pchSource, nullptr, &pchName, 1);
    shader.setPreamble(sPreamble.c_str());
    shader.setEnvInput(glslang::EShSourceGlsl, EShLangFragment, glslang::EShClientVulkan, 100);
    shader.setEnvClient(glslang::EShClientVulkan, glslang::EShTargetVulkan_1_0);
    shader.setEnvTarget(glslang::EShTargetSpv, glslang::EShTargetSpv_1_0);
    const auto eMessages = static_cast<EShMessages>(EShMsgSpvRules | EShMsgVulkanRules);
    CIncluder includer(std::filesystem::path(sPath).parent_path());

    TRLShaderCompileResult_t result;
    // 450 is the GLSL version assumed when the source has no #version line of its own.
    if (!shader.parse(GetDefaultResources(), 450, false, eMessages, includer)) {
        result.sMessages = shader.getInfoLog();
        return result;
    }
    // Declared after the shader so that it is destroyed first: the program holds a pointer to the
    // shader.
    glslang::TProgram program;
    program.addShader(&shader);
    if (!program.link(eMessages)) {
        result.sMessages = program.getInfoLog();
        return result;
    }
    std::vector<unsigned int> words;
    glslang::GlslangToSpv(*program.getIntermediate(EShLangFragment), words);
    result.spirv.emplace(words.begin(), words.end());
    return result;
}
