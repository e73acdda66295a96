#include "webshell/keyboard/dictionarywriter.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <unordered_map>

using namespace DictionaryFile;

namespace {

/// One character per edge, before the chains are merged into labels.
struct CharacterNode_t {
    std::map<char, std::unique_ptr<CharacterNode_t>> children;
    std::vector<DictionaryWord_t> words; ///< That end here, heaviest first.
};

std::string Fold(std::string_view svWord) {
    std::string sFolded(svWord);
    for (char& ch : sFolded)
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return sFolded;
}

class CImageBuilder {
public:
    DictionaryImage_t Build(const CharacterNode_t& root) {
        LabelFor("");
        m_image.nodes.push_back({});
        Emit(0, root);
        return std::move(m_image);
    }

private:
    uint16_t LabelFor(const std::string& sLabel) {
        auto [it, bNew] = m_labelNumbers.try_emplace(sLabel, m_image.labels.size());
        if (bNew)
            m_image.labels.push_back(sLabel);
        return static_cast<uint16_t>(it->second);
    }

    uint32_t AddNode(const std::string& sLabel, uint32_t unWeight) {
        m_image.nodes.push_back({.unLabel = LabelFor(sLabel), .unWeight = unWeight});
        return static_cast<uint32_t>(m_image.nodes.size() - 1);
    }

    /// Gives node unIndex, which stands for `node`, its children: its words, then the segments.
    void Emit(uint32_t unIndex, const CharacterNode_t& node) {
        std::vector<std::pair<uint32_t, const CharacterNode_t*>> inner;
        std::vector<uint32_t> run;
        for (const DictionaryWord_t& word : node.words)
            run.push_back(AddNode(word.sWord, word.unWeight));
        for (const auto& [ch, pChild] : node.children) {
            std::string sSegment(1, ch);
            const CharacterNode_t* pEnd = pChild.get();
            while (pEnd->words.empty() && pEnd->children.size() == 1) {
                sSegment += pEnd->children.begin()->first;
                pEnd = pEnd->children.begin()->second.get();
            }
            run.push_back(AddNode(sSegment, 0));
            inner.emplace_back(run.back(), pEnd);
        }
        if (!run.empty()) {
            m_image.nodes[unIndex].unFirstChild = static_cast<uint32_t>(m_image.children.size());
            m_image.children.insert(m_image.children.end(), run.begin(), run.end());
            m_image.children.push_back(k_unEndOfChildren);
        }
        for (const auto& [unChild, pChild] : inner)
            Emit(unChild, *pChild);
    }

    DictionaryImage_t m_image;
    std::unordered_map<std::string, size_t> m_labelNumbers;
};

void AppendUint32(std::vector<uint8_t>& bytes, uint32_t unValue) {
    for (int nShift = 0; nShift < 32; nShift += 8)
        bytes.push_back(static_cast<uint8_t>(unValue >> nShift));
}

} // namespace

DictionaryImage_t BuildDictionaryImage(std::span<const DictionaryWord_t> words) {
    CharacterNode_t root;
    for (const DictionaryWord_t& word : words) {
        if (word.sWord.empty() || word.sWord.size() > k_unMaxWordLength ||
            word.sWord.find('\0') != std::string::npos)
            continue;
        CharacterNode_t* pNode = &root;
        for (const char ch : Fold(word.sWord)) {
            auto& pChild = pNode->children[ch];
            if (!pChild)
                pChild = std::make_unique<CharacterNode_t>();
            pNode = pChild.get();
        }
        const uint32_t unWeight = std::clamp<uint32_t>(word.unWeight, 1, k_unMaxWeight);
        auto itSame =
            std::find_if(pNode->words.begin(), pNode->words.end(),
                         [&](const DictionaryWord_t& other) { return other.sWord == word.sWord; });
        if (itSame != pNode->words.end()) {
            itSame->unWeight = std::max(itSame->unWeight, unWeight);
        } else {
            pNode->words.push_back({word.sWord, unWeight});
        }
        std::stable_sort(pNode->words.begin(), pNode->words.end(),
                         [](const auto& a, const auto& b) { return a.unWeight > b.unWeight; });
    }
    return CImageBuilder().Build(root);
}

std::vector<uint8_t> SerializeDictionary(const DictionaryImage_t& image) {
    std::string sLabelText;
    for (const std::string& sLabel : image.labels) {
        sLabelText += sLabel;
        sLabelText += '\0';
    }
    std::vector<uint8_t> bytes;
    AppendUint32(bytes, k_unMagic);
    AppendUint32(bytes, static_cast<uint32_t>(image.labels.size()));
    AppendUint32(bytes, static_cast<uint32_t>(sLabelText.size()));
    AppendUint32(bytes, static_cast<uint32_t>(image.children.size()));
    AppendUint32(bytes, static_cast<uint32_t>(image.nodes.size()));
    AppendUint32(bytes, k_unMagic);
    bytes.insert(bytes.end(), sLabelText.begin(), sLabelText.end());
    AppendUint32(bytes, k_unMagic);
    for (const uint32_t unChild : image.children)
        AppendUint32(bytes, unChild);
    AppendUint32(bytes, k_unMagic);
    for (const Node_t& node : image.nodes) {
        const Node_t::Bytes_t nodeBytes = node.ToBytes();
        bytes.insert(bytes.end(), nodeBytes.begin(), nodeBytes.end());
    }
    AppendUint32(bytes, k_unMagic);
    return bytes;
}
