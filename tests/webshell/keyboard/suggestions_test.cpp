#include "webshell/keyboard/dictionarywriter.h"
#include "webshell/keyboard/textinputsuggest.h"

#include "support/privatefolders.h"
#include "vrcore/files.h"
#include "vrcore/paths.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using DictionaryFile::k_unEndOfChildren;
using DictionaryFile::Node_t;
using Words = std::vector<std::string>;

/// Writes dictionaries into a folder of the test's own and loads them from there.
class Dictionaries : public testing::Test {
protected:
    std::string Write(std::string_view svLanguage, const std::vector<uint8_t>& bytes) {
        const std::string sPath =
            JoinPath(m_sFolder, std::string(svLanguage) + "_compiled_words.dict");
        EXPECT_TRUE(
            WriteStringToFile(sPath, {reinterpret_cast<const char*>(bytes.data()), bytes.size()}));
        return sPath;
    }

    std::unique_ptr<ITextInputSuggest> Load(const DictionaryImage_t& image) {
        Write("test", SerializeDictionary(image));
        return CreateTextInputSuggest("test", m_sFolder);
    }

    void SetUp() override { ASSERT_TRUE(CreateDirectoryRecursive(m_sFolder)); }

    support::CPrivateFolders m_folders;
    std::string m_sFolder = m_folders.TempPath("suggestions");
};

Words Suggest(const ITextInputSuggest& suggest, std::string_view svTyped, uint32_t unMaximum) {
    Words words;
    suggest.GetSuggestions(svTyped, words, unMaximum);
    return words;
}

/// root -> inner "hel" -> inner "lo" -> the word "hello".
DictionaryImage_t HelThenLo() {
    return {.labels = {"", "hel", "lo", "hello"},
            .children = {1, k_unEndOfChildren, 2, k_unEndOfChildren, 3, k_unEndOfChildren},
            .nodes = {{0, 0, 0}, {1, 0, 2}, {2, 0, 4}, {3, 100, k_unEndOfChildren}}};
}

/// root -> the word "hello", a single label.
DictionaryImage_t SingleHello() {
    return {.labels = {"", "hello"},
            .children = {1, k_unEndOfChildren},
            .nodes = {{0, 0, 0}, {1, 50, k_unEndOfChildren}}};
}

TEST_F(Dictionaries, SuggestTheHeaviestWordsThatStartWithTheTypedText) {
    const std::vector<DictionaryWord_t> words = {
        {"the", 500},  {"there", 300}, {"then", 300},  {"them", 200}, {"Thursday", 250},
        {"help", 400}, {"hello", 350}, {"helmet", 10}, {"a", 450},    {"an", 100}};
    const auto pSuggest = Load(BuildDictionaryImage(words));
    ASSERT_TRUE(pSuggest);

    struct Case_t {
        const char* pchTyped;
        uint32_t unMaximum;
        Words expected;
    } const cases[] = {
        {"", 3, {"the", "a", "help"}},
        {"th", 4, {"the", "then", "there", "Thursday"}},
        {"THE", 2, {"the", "then"}}, // then and there weigh the same: the first found stays
        {"thu", 5, {"Thursday"}},
        {"hel", 10, {"help", "hello", "helmet"}},
        {"HELM", 10, {"helmet"}},
        {"helx", 10, {}},
        {"q", 10, {}},
        {"the", 0, {}},
        {"an", 10, {"an"}},
    };
    for (const Case_t& c : cases)
        EXPECT_EQ(Suggest(*pSuggest, c.pchTyped, c.unMaximum), c.expected) << c.pchTyped;

    Words appended = {"kept"};
    pSuggest->GetSuggestions("hel", appended, 1);
    EXPECT_EQ(appended, (Words{"kept", "help"}));
}

TEST_F(Dictionaries, AWalkThatLeavesTheTrieEndsWithoutWordsAndOneThatPartsInsideALabelKeepsThem) {
    const auto pHel = Load(HelThenLo());
    ASSERT_TRUE(pHel);
    EXPECT_EQ(Suggest(*pHel, "helz", 5), Words{});
    EXPECT_EQ(Suggest(*pHel, "hell", 5), Words{"hello"});
    EXPECT_EQ(Suggest(*pHel, "he", 5), Words{"hello"});

    const auto pHello = Load(SingleHello());
    ASSERT_TRUE(pHello);
    EXPECT_EQ(Suggest(*pHello, "hex", 5), Words{"hello"});
    std::string sCompletion;
    EXPECT_TRUE(pHello->GetCompletion("hex", sCompletion));
    EXPECT_EQ(sCompletion, "lo");
    EXPECT_FALSE(pHello->GetCompletion("hello", sCompletion));
    EXPECT_EQ(sCompletion, "");
    EXPECT_FALSE(pHello->GetCompletion("z", sCompletion));
}

TEST_F(Dictionaries, AWordWithoutALabelIsThePathToIt) {
    // root -> "ca" -> "t" -> a word with no label of its own.
    const auto pSuggest =
        Load({.labels = {"", "ca", "t"},
              .children = {1, k_unEndOfChildren, 2, k_unEndOfChildren, 3, k_unEndOfChildren},
              .nodes = {{0, 0, 0}, {1, 0, 2}, {2, 0, 4}, {0, 9, k_unEndOfChildren}}});
    ASSERT_TRUE(pSuggest);
    EXPECT_EQ(Suggest(*pSuggest, "c", 5), Words{"cat"});
    EXPECT_EQ(Suggest(*pSuggest, "ca", 5), Words{"cat"});
}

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

TEST(ShippedDictionary, SuggestsCommonEnglishWords) {
    const auto pSuggest = CreateTextInputSuggest(
        "en", support::RuntimePath("resources/webinterface/dashboard/suggestions"));
    ASSERT_TRUE(pSuggest);
    Words first;
    pSuggest->GetSuggestions("", first, 3);
    EXPECT_EQ(first, (Words{"the", "of", "and"}));
    Words keyboard;
    pSuggest->GetSuggestions("Keyb", keyboard, 3);
    EXPECT_EQ(keyboard, Words{"keyboard"});
    Words america;
    pSuggest->GetSuggestions("ame", america, 3);
    EXPECT_EQ(america, Words{"America"});
}

} // namespace
