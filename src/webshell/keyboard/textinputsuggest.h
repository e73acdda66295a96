#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

/// Word suggestions for the headset keyboard, from one language's dictionary.
class ITextInputSuggest {
public:
    /// Reads "<language>_compiled_words.dict". A language is a plain name ("en", "pt_BR"); anything
    /// that could name another folder fails.
    virtual bool Load(std::string_view svLanguage) = 0;
    virtual ~ITextInputSuggest() = default;
    /// The rest of the best word after the typed text; false when there is no rest.
    virtual bool GetCompletion(std::string_view svTyped, std::string& sCompletion) const = 0;
    /// Appends up to unMaximum words that start with the typed text, ignoring case, best first.
    virtual void GetSuggestions(std::string_view svTyped, std::vector<std::string>& words,
                                uint32_t unMaximum) const = 0;
};

/// The runtime's folder of dictionaries: resources/webinterface/dashboard/suggestions.
std::string GetSuggestionsFolder();

/// Loaded from sFolder, by default the runtime's; null when the language has no usable dictionary.
std::unique_ptr<ITextInputSuggest> CreateTextInputSuggest(std::string_view svLanguage,
                                                          std::string sFolder = {});

/// A language name that is safe in a file name: letters, digits, '_' and '-', at most 32.
bool IsPlainLanguageName(std::string_view svLanguage);
