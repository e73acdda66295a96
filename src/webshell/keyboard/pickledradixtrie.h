#pragma once

#include "webshell/keyboard/dictionaryfile.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

/// A compiled dictionary as it lies in its file, checked whole when it is read: every label
/// number, child run and node number lies inside its table, every run ends, and every node is
/// reached once from the root, so that a walk cannot leave the tables or go round.
class CPickledRadixTrie {
public:
    using NodeIndex_t = uint32_t;
    static constexpr NodeIndex_t k_unRoot = 0;
    /// Deeper than any word of 254 characters can need.
    static constexpr uint32_t k_unMaxDepth = 512;

    /// Null, with the reason in psError, when the bytes are not a sound dictionary.
    static std::optional<CPickledRadixTrie> Parse(std::span<const uint8_t> bytes,
                                                  std::string* psError = nullptr);

    NodeIndex_t GetRoot() const { return k_unRoot; }
    uint32_t GetChildCount(NodeIndex_t unNode) const;
    NodeIndex_t GetChild(NodeIndex_t unNode, uint32_t unIndex) const;
    std::string_view GetLabel(NodeIndex_t unNode) const;
    uint32_t GetWeight(NodeIndex_t unNode) const { return m_nodes[unNode].unWeight; }

private:
    bool CheckTree(std::string& sError) const;

    struct Label_t {
        uint32_t unOffset; ///< Into m_labelText.
        uint32_t unLength;
    };

    std::string m_labelText;
    std::vector<Label_t> m_labels;
    std::vector<uint32_t> m_children;
    std::vector<DictionaryFile::Node_t> m_nodes;
};
