#pragma once

#include "webshell/keyboard/pickledradixtrie.h"
#include "webshell/keyboard/textinputsuggest.h"

#include <list>
#include <optional>

/// Suggestions from a compiled radix trie: the walk along the typed text, ignoring case, then the
/// heaviest words below where it ended.
class CTextInputSuggestRadixTrie final : public ITextInputSuggest {
public:
    /// Dictionaries are read from sFolder, by default the runtime's.
    explicit CTextInputSuggestRadixTrie(std::string sFolder = {});

    bool Load(std::string_view svLanguage) override;
    bool GetCompletion(std::string_view svTyped, std::string& sCompletion) const override;
    void GetSuggestions(std::string_view svTyped, std::vector<std::string>& words,
                        uint32_t unMaximum) const override;

private:
    using NodeIndex_t = CPickledRadixTrie::NodeIndex_t;

    struct Walk_t {
        NodeIndex_t unNode = CPickledRadixTrie::k_unRoot;
        size_t unMatched = 0; ///< Characters of the typed text that the path to the node covers.
        bool bFullyRead = false;
        bool bPartial = false; ///< Ended inside the node's label.
    };

    struct Word_t {
        std::string sWord;
        uint32_t unWeight;
    };
    using Words_t = std::list<Word_t>; ///< Heaviest first; equal weights in the order found.

    Walk_t FindPrefix(std::string_view svTyped) const;
    void CollectWords(NodeIndex_t unNode, bool bAppend, std::string& sPath, Words_t& words,
                      uint32_t unMaximum) const;
    Words_t Search(std::string_view svTyped, uint32_t unMaximum) const;

    std::string m_sFolder;
    std::optional<CPickledRadixTrie> m_trie;
};
