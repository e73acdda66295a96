/*
 * Finds the words that continue a typed text in a compiled dictionary, heaviest first. Load fills
 * the trie or leaves it empty, and every query goes through Search, where FindPrefix follows the
 * typed text down from the root and CollectWords gathers the words below that place.
 * GetSuggestions hands out the whole result, while GetCompletion asks for one word and keeps what
 * lies beyond the typed length.
 */
#include "webshell/keyboard/textinputsuggestradixtrie.h"

#include "vrcore/files.h"
#include "vrcore/log.h"
#include "vrcore/pathregistry.h"
#include "vrcore/paths.h"

#include <algorithm>
#include <cctype>

namespace {

// Folds single bytes, so a letter of several UTF-8 bytes is not folded as a whole. The cast keeps
// negative values out of tolower, which is undefined for them.
char Lower(char ch) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
}

} // namespace

std::string GetSuggestionsFolder() {
    const std::string sRuntime = GetRuntimeInstallPath();
    return sRuntime.empty() ? ""
                            : JoinPath(sRuntime, "resources/webinterface/dashboard/suggestions");
}

// Neither dots nor slashes pass, so "../en" fails at its first character.
bool IsPlainLanguageName(std::string_view svLanguage) {
    return !svLanguage.empty() && svLanguage.size() <= 32 &&
           std::all_of(svLanguage.begin(), svLanguage.end(), [](char ch) {
               return std::isalnum(static_cast<unsigned char>(ch)) || ch == '_' || ch == '-';
           });
}

std::unique_ptr<ITextInputSuggest> CreateTextInputSuggest(std::string_view svLanguage,
                                                          std::string sFolder) {
    auto pSuggest = std::make_unique<CTextInputSuggestRadixTrie>(std::move(sFolder));
    if (!pSuggest->Load(svLanguage))
        return nullptr;
    return pSuggest;
}

CTextInputSuggestRadixTrie::CTextInputSuggestRadixTrie(std::string sFolder)
    : m_sFolder(sFolder.empty() ? GetSuggestionsFolder() : std::move(sFolder)) {}

bool CTextInputSuggestRadixTrie::Load(std::string_view svLanguage) {
    // Dropped first, so that a failed load leaves no dictionary rather than the previous
    // language's.
    m_trie.reset();
    // The page names the language: it must not reach another folder.
    if (!IsPlainLanguageName(svLanguage)) {
        LogInfo("Refusing keyboard suggestions for language '%.*s': not a plain name\n",
                static_cast<int>(std::min<size_t>(svLanguage.size(), 64)), svLanguage.data());
        return false;
    }
    const std::string sPath = JoinPath(m_sFolder, std::string(svLanguage) + "_compiled_words.dict");
    const std::vector<uint8_t> bytes = ReadFileBytes(sPath);
    if (bytes.empty())
        return false;
    std::string sError;
    m_trie = CPickledRadixTrie::Parse(bytes, &sError);
    if (!m_trie)
        LogInfo("Keyboard dictionary %s is broken: %s\n", sPath.c_str(), sError.c_str());
    return m_trie.has_value();
}

CTextInputSuggestRadixTrie::Walk_t
CTextInputSuggestRadixTrie::FindPrefix(std::string_view svTyped) const {
    Walk_t walk;
    if (svTyped.empty()) {
        walk.bFullyRead = true;
        return walk;
    }
    // Each step down takes at least one typed character, as a child that shares none is passed
    // over, so the loop ends. With "hel" and the labels "he" then "llo", the first step covers 2
    // characters and the second stops 1 into "llo", leaving unMatched at 2.
    for (;;) {
        bool bDescended = false;
        const uint32_t unChildren = m_trie->GetChildCount(walk.unNode);
        for (uint32_t i = 0; i < unChildren && !bDescended; ++i) {
            const NodeIndex_t unChild = m_trie->GetChild(walk.unNode, i);
            const std::string_view svLabel = m_trie->GetLabel(unChild);
            const std::string_view svUnread = svTyped.substr(walk.unMatched);
            size_t k = 0;
            while (k < svLabel.size() && k < svUnread.size() &&
                   Lower(svLabel[k]) == Lower(svUnread[k]))
                ++k;
            if (k == 0)
                continue;
            walk.unNode = unChild;
            if (k < svLabel.size()) {
                walk.bPartial = true;
                return walk;
            }
            walk.unMatched += k;
            if (walk.unMatched == svTyped.size()) {
                walk.bFullyRead = true;
                return walk;
            }
            bDescended = true;
        }
        if (!bDescended)
            return walk;
    }
}

// A node with a weight is a word and ends the descent; one without only lends its label to sPath.
// bAppend is false for a start node whose label the typed text already covers, which would
// otherwise be added twice. unMaximum must not be 0, or words.back() could meet an empty list.
void CTextInputSuggestRadixTrie::CollectWords(NodeIndex_t unNode, bool bAppend, std::string& sPath,
                                              Words_t& words, uint32_t unMaximum) const {
    using DictionaryFile::k_unMaxWordLength;
    const uint32_t unWeight = m_trie->GetWeight(unNode);
    const std::string_view svLabel = m_trie->GetLabel(unNode);
    if (unWeight == 0) {
        const size_t unPathLength = sPath.size();
        if (bAppend)
            sPath.append(
                svLabel.substr(0, k_unMaxWordLength - std::min(k_unMaxWordLength, sPath.size())));
        for (uint32_t i = 0; i < m_trie->GetChildCount(unNode); ++i)
            CollectWords(m_trie->GetChild(unNode, i), true, sPath, words, unMaximum);
        // Back to the caller's path, so that the next sibling starts from the same prefix.
        sPath.resize(unPathLength);
        return;
    }
    if (words.size() >= unMaximum && unWeight <= words.back().unWeight)
        return;
    // With an empty label the path spells the word; otherwise the label is the whole word.
    const std::string_view svWord = svLabel.empty() ? std::string_view(sPath) : svLabel;
    // With a maximum of 3 and the weights 9, 5, 5, a new 7 goes in after the 9 and the last 5
    // drops out.
    auto itAfter = std::find_if(words.begin(), words.end(),
                                [&](const Word_t& word) { return word.unWeight < unWeight; });
    words.insert(itAfter, {std::string(svWord.substr(0, k_unMaxWordLength)), unWeight});
    if (words.size() > unMaximum)
        words.pop_back();
}

CTextInputSuggestRadixTrie::Words_t CTextInputSuggestRadixTrie::Search(std::string_view svTyped,
                                                                       uint32_t unMaximum) const {
    Words_t words;
    if (!m_trie || unMaximum == 0)
        return words;
    const Walk_t walk = FindPrefix(svTyped);
    if (!walk.bFullyRead && !walk.bPartial)
        return words;
    std::string sPath(
        svTyped.substr(0, std::min(walk.unMatched, DictionaryFile::k_unMaxWordLength)));
    CollectWords(walk.unNode, walk.bPartial, sPath, words, unMaximum);
    return words;
}

void CTextInputSuggestRadixTrie::GetSuggestions(std::string_view svTyped,
                                                std::vector<std::string>& words,
                                                uint32_t unMaximum) const {
    for (Word_t& word : Search(svTyped, unMaximum))
        words.push_back(std::move(word.sWord));
}

bool CTextInputSuggestRadixTrie::GetCompletion(std::string_view svTyped,
                                               std::string& sCompletion) const {
    sCompletion.clear();
    const Words_t words = Search(svTyped, 1);
    // The length test keeps substr from throwing. For "he" and "hello" the rest is "llo"; a best
    // word no longer than the typed text leaves it empty.
    if (!words.empty() && words.front().sWord.size() >= svTyped.size())
        sCompletion = words.front().sWord.substr(svTyped.size());
    return !sCompletion.empty();
}
