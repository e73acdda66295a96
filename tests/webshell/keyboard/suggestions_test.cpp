/*
 * Loads dictionaries and checks which words come back for typed text, in which order and how many.
 * Images built from a word list test weight, letter case and limits, while hand-written tries fix
 * where nodes and labels part, so that a walk can stop at a node, inside a label or off the trie.
 * The last test uses the shipped English dictionary through the public factory instead of the
 * fixture.
 */
#include "dictionaries.h"

namespace {

TEST_F(Dictionaries, SuggestTheHeaviestWordsThatStartWithTheTypedText) {
    // Weights decide who survives a limit: for "th" with room for four, Thursday at 250 takes the
    // last place and them at 200 is dropped.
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

    // Results are appended, and what the list already holds does not count towards the maximum: a
    // limit of 1 still adds help after kept.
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
    // The completion is what follows as many characters as were typed, even though x is not the l
    // of the word: three characters of hello leave "lo".
    EXPECT_EQ(sCompletion, "lo");
    EXPECT_FALSE(pHello->GetCompletion("hello", sCompletion));
    // A failed completion also clears the string, which still held "lo" from the call before.
    EXPECT_EQ(sCompletion, "");
    EXPECT_FALSE(pHello->GetCompletion("z", sCompletion));
}

// The last number of a node is where its child list starts: the root starts at 0 and finds node 1,
// that one starts at 2 and finds node 2, which starts at 4 and finds node 3. Node 3 reuses the
// root's label and has no children.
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

TEST(ShippedDictionary, SuggestsCommonEnglishWords) {
    const auto pSuggest = CreateTextInputSuggest(
        "en", support::RuntimePath("resources/webinterface/dashboard/suggestions"));
    ASSERT_TRUE(pSuggest);
    Words first;
    pSuggest->GetSuggestions("", first, 3);
    EXPECT_EQ(first, (Words{"the", "of", "and"}));
    Words keyboard;
    pSuggest->GetSuggestions("Keyb", keyboard, 3);
    // Three words are allowed, so equality also demands that the dictionary holds no second match.
    // New dictionary data can change this result without any change in code.
    EXPECT_EQ(keyboard, Words{"keyboard"});
    Words america;
    pSuggest->GetSuggestions("ame", america, 3);
    EXPECT_EQ(america, Words{"America"});
}

} // namespace
