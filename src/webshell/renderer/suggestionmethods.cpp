#include "tandril/internal/appcoreinternal.h"
#include "vrcommon/context/interfacecontext.h"
#include "webshell/keyboard/textinputsuggest.h"
#include "webshell/renderer/jsvalue.h"
#include "webshell/renderer/methodtable.h"

#include <algorithm>
#include <memory>
#include <vector>

// The headset keyboard's word suggestions, from the dictionary of the language that the keyboard
// page loaded last.

namespace {

constexpr uint32_t k_unMaximumSuggestions = 5;
constexpr char k_pchDictionaryFolder[] = "webinterface/dashboard/suggestions";

/// The render process's one source of suggestions; null until a language has loaded. Bodies run
/// on the page's thread only.
std::unique_ptr<ITextInputSuggest>& SuggestionSource() {
    static std::unique_ptr<ITextInputSuggest> s_pSource;
    return s_pSource;
}

/// The runtime's dictionaries, as the runtime's resources place them: this library lies deeper
/// in the runtime than its programs, so its own place says nothing.
std::string DictionaryFolder() {
    vr::IAppCoreInternal* pInternal = vr_internal::AppCoreInternal();
    return pInternal ? pInternal->ResolveResourcePath(k_pchDictionaryFolder, "") : std::string();
}

/// A language that fails to load leaves none loaded.
void LoadSuggestionsForLanguage(CWebShellRendererHandler&, JavascriptCall_t& call) {
    SuggestionSource().reset();
    if (const std::string sFolder = DictionaryFolder(); !sFolder.empty())
        SuggestionSource() =
            CreateTextInputSuggest(js::ToString(call.ctx, call.arguments[0]), sFolder);
}

void GetSuggestions(CWebShellRendererHandler&, JavascriptCall_t& call) {
    const std::unique_ptr<ITextInputSuggest>& pSource = SuggestionSource();
    if (!pSource) {
        call.result = JSValueMakeNull(call.ctx);
        return;
    }
    const auto unCount = std::min(static_cast<uint32_t>(js::ToNumber(call.ctx, call.arguments[1])),
                                  k_unMaximumSuggestions);
    std::vector<std::string> words;
    pSource->GetSuggestions(js::ToString(call.ctx, call.arguments[0]), words, unCount);
    std::vector<JSValueRef> values;
    values.reserve(words.size());
    for (const std::string& sWord : words)
        values.push_back(js::MakeString(call.ctx, sWord));
    call.result = JSObjectMakeArray(call.ctx, values.size(), values.data(), nullptr);
}

} // namespace

void AddSuggestionBodies(MethodBodies_t& bodies) {
    bodies.emplace("VRKeyboard.LoadSuggestionsForLanguage", &LoadSuggestionsForLanguage);
    bodies.emplace("VRKeyboard.GetSuggestions", &GetSuggestions);
}
