#include "webshell/keyboard/pickledradixtrie.h"

#include <cstring>

using namespace DictionaryFile;

namespace {

/// Reads the file front to back; a read past its end fails and stays failed.
class CReader {
public:
    explicit CReader(std::span<const uint8_t> bytes) : m_bytes(bytes) {}

    std::optional<uint32_t> ReadUint32() {
        const auto section = Take(4);
        if (!section)
            return std::nullopt;
        const uint8_t* p = section->data();
        return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
    }

    bool ReadMagic() { return ReadUint32() == k_unMagic; }

    std::optional<std::span<const uint8_t>> Take(uint64_t ulSize) {
        if (ulSize > m_bytes.size() - m_unOffset)
            return std::nullopt;
        const auto section = m_bytes.subspan(m_unOffset, ulSize);
        m_unOffset += ulSize;
        return section;
    }

private:
    std::span<const uint8_t> m_bytes;
    size_t m_unOffset = 0;
};

bool Fail(std::string* psError, const char* pchReason) {
    if (psError)
        *psError = pchReason;
    return false;
}

} // namespace

std::optional<CPickledRadixTrie> CPickledRadixTrie::Parse(std::span<const uint8_t> bytes,
                                                          std::string* psError) {
    CReader reader(bytes);
    if (!reader.ReadMagic())
        return Fail(psError, "no magic at the start"), std::nullopt;
    const uint32_t unLabels = reader.ReadUint32().value_or(0);
    const uint32_t unLabelBytes = reader.ReadUint32().value_or(0);
    const uint32_t unChildren = reader.ReadUint32().value_or(0);
    const uint32_t unNodes = reader.ReadUint32().value_or(0);
    if (!reader.ReadMagic())
        return Fail(psError, "no magic after the counts"), std::nullopt;
    if (unNodes == 0)
        return Fail(psError, "no root"), std::nullopt;

    CPickledRadixTrie trie;
    const auto labelText = reader.Take(unLabelBytes);
    if (!labelText || !reader.ReadMagic())
        return Fail(psError, "the labels are cut short"), std::nullopt;
    trie.m_labelText.assign(labelText->begin(), labelText->end());
    for (size_t unStart = 0; unStart < trie.m_labelText.size();) {
        const size_t unEnd = trie.m_labelText.find('\0', unStart);
        if (unEnd == std::string::npos)
            return Fail(psError, "the last label has no terminator"), std::nullopt;
        trie.m_labels.push_back(
            {static_cast<uint32_t>(unStart), static_cast<uint32_t>(unEnd - unStart)});
        unStart = unEnd + 1;
    }
    if (trie.m_labels.size() != unLabels)
        return Fail(psError, "the label text holds another number of labels"), std::nullopt;

    const auto children = reader.Take(uint64_t{unChildren} * 4);
    if (!children || !reader.ReadMagic())
        return Fail(psError, "the child entries are cut short"), std::nullopt;
    trie.m_children.resize(unChildren);
    for (uint32_t i = 0; i < unChildren; ++i) {
        const uint8_t* p = children->data() + i * 4;
        trie.m_children[i] = p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
    }

    const auto nodes = reader.Take(uint64_t{unNodes} * Node_t::k_unSize);
    if (!nodes || !reader.ReadMagic())
        return Fail(psError, "the nodes are cut short"), std::nullopt;
    trie.m_nodes.resize(unNodes);
    for (uint32_t i = 0; i < unNodes; ++i)
        trie.m_nodes[i] = Node_t::FromBytes(nodes->data() + i * Node_t::k_unSize);

    std::string sError;
    if (!trie.CheckTree(sError))
        return Fail(psError, sError.c_str()), std::nullopt;
    return trie;
}

bool CPickledRadixTrie::CheckTree(std::string& sError) const {
    // Every node once, from the root: a node reached twice would make a walk repeat or go round.
    std::vector<bool> reached(m_nodes.size());
    std::vector<std::pair<NodeIndex_t, uint32_t>> pending{{k_unRoot, 0}};
    reached[k_unRoot] = true;
    while (!pending.empty()) {
        const auto [unNode, unDepth] = pending.back();
        pending.pop_back();
        const Node_t& node = m_nodes[unNode];
        if (node.unLabel >= m_labels.size())
            return sError = "a label number is out of range", false;
        if (node.unFirstChild == k_unEndOfChildren)
            continue;
        if (unDepth >= k_unMaxDepth)
            return sError = "the tree is too deep", false;
        size_t unEntry = node.unFirstChild;
        for (; unEntry < m_children.size() && m_children[unEntry] != k_unEndOfChildren; ++unEntry) {
            const uint32_t unChild = m_children[unEntry];
            if (unChild >= m_nodes.size())
                return sError = "a child is out of range", false;
            if (reached[unChild])
                return sError = "a node is reached twice", false;
            reached[unChild] = true;
            pending.emplace_back(unChild, unDepth + 1);
        }
        if (unEntry >= m_children.size())
            return sError = "a run of children has no end", false;
    }
    return true;
}

uint32_t CPickledRadixTrie::GetChildCount(NodeIndex_t unNode) const {
    const uint32_t unFirst = m_nodes[unNode].unFirstChild;
    if (unFirst == k_unEndOfChildren)
        return 0;
    uint32_t unCount = 0;
    while (m_children[unFirst + unCount] != k_unEndOfChildren)
        ++unCount;
    return unCount;
}

CPickledRadixTrie::NodeIndex_t CPickledRadixTrie::GetChild(NodeIndex_t unNode,
                                                           uint32_t unIndex) const {
    return m_children[m_nodes[unNode].unFirstChild + unIndex];
}

std::string_view CPickledRadixTrie::GetLabel(NodeIndex_t unNode) const {
    const Label_t& label = m_labels[m_nodes[unNode].unLabel];
    return std::string_view(m_labelText).substr(label.unOffset, label.unLength);
}
