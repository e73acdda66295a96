#include "dictionaries.h"

namespace {

TEST_F(Dictionaries, ABrokenFileLoadsNothing) {
    const std::vector<uint8_t> sound = SerializeDictionary(HelThenLo());
    const size_t unNodes = sound.size() - 4 - 4 * Node_t::k_unSize; // the first node's offset
    const auto withNode = [](DictionaryImage_t image, size_t unIndex, Node_t node) {
        image.nodes[unIndex] = node;
        return SerializeDictionary(image);
    };
    const auto withChildren = [](DictionaryImage_t image, std::vector<uint32_t> children) {
        image.children = std::move(children);
        return SerializeDictionary(image);
    };
    struct Case_t {
        const char* pchName;
        std::vector<uint8_t> bytes;
    } const cases[] = {
        {"empty", {}},
        {"no final magic", {sound.begin(), sound.end() - 4}},
        {"cut inside the nodes", {sound.begin(), sound.begin() + unNodes + 3}},
        {"cut inside the counts", {sound.begin(), sound.begin() + 10}},
        {"label number past the labels", withNode(HelThenLo(), 3, {9, 100, k_unEndOfChildren})},
        {"child past the nodes",
         withChildren(HelThenLo(),
                      {1, k_unEndOfChildren, 7, k_unEndOfChildren, 3, k_unEndOfChildren})},
        {"run that never ends",
         withChildren(HelThenLo(), {1, k_unEndOfChildren, 2, k_unEndOfChildren, 3})},
        {"run position past the entries", withNode(HelThenLo(), 2, {2, 0, 40})},
        {"cycle back to the root",
         withChildren(HelThenLo(),
                      {1, k_unEndOfChildren, 2, k_unEndOfChildren, 0, k_unEndOfChildren})},
        {"node reached twice",
         withChildren(HelThenLo(),
                      {1, k_unEndOfChildren, 2, k_unEndOfChildren, 3, 3, k_unEndOfChildren})},
        {"more labels counted than written",
         [&] {
             std::vector<uint8_t> bytes = sound;
             bytes[4] = 5;
             return bytes;
         }()},
        {"last label without its terminator",
         [] {
             DictionaryImage_t image = HelThenLo();
             std::vector<uint8_t> bytes = SerializeDictionary(image);
             bytes[24 + 1 + 4 + 3 + 6 - 1] = 'x'; // the terminator of "hello"
             return bytes;
         }()},
    };
    ASSERT_TRUE(CreateTextInputSuggest("test", m_sFolder) == nullptr);
    for (const Case_t& c : cases) {
        Write("broken", c.bytes);
        EXPECT_EQ(CreateTextInputSuggest("broken", m_sFolder), nullptr) << c.pchName;
    }
    Write("broken", sound);
    EXPECT_NE(CreateTextInputSuggest("broken", m_sFolder), nullptr);
}

TEST_F(Dictionaries, ALanguageIsAPlainNameAndNeverAPath) {
    Write("en", SerializeDictionary(SingleHello()));
    // A sound dictionary beside the folder, which a language "../outside" would name.
    const std::vector<uint8_t> outside = SerializeDictionary(SingleHello());
    ASSERT_TRUE(WriteStringToFile(m_folders.TempPath("outside_compiled_words.dict"),
                                  {reinterpret_cast<const char*>(outside.data()), outside.size()}));
    for (const char* pchLanguage : {"../outside", "../suggestions/en", "/en", "en/", "", "e n",
                                    "en\n", "..", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"}) {
        EXPECT_FALSE(IsPlainLanguageName(pchLanguage)) << pchLanguage;
        EXPECT_EQ(CreateTextInputSuggest(pchLanguage, m_sFolder), nullptr) << pchLanguage;
    }
    for (const char* pchLanguage : {"en", "pt_BR", "zh-Hant"})
        EXPECT_TRUE(IsPlainLanguageName(pchLanguage)) << pchLanguage;
    EXPECT_NE(CreateTextInputSuggest("en", m_sFolder), nullptr);
}

} // namespace
