#pragma once

#include "webshell/keyboard/dictionarywriter.h"
#include "webshell/keyboard/textinputsuggest.h"

#include "support/privatefolders.h"
#include "vrcore/files.h"
#include "vrcore/paths.h"

#include <gtest/gtest.h>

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

inline Words Suggest(const ITextInputSuggest& suggest, std::string_view svTyped,
                     uint32_t unMaximum) {
    Words words;
    suggest.GetSuggestions(svTyped, words, unMaximum);
    return words;
}

/// root -> inner "hel" -> inner "lo" -> the word "hello".
inline DictionaryImage_t HelThenLo() {
    return {.labels = {"", "hel", "lo", "hello"},
            .children = {1, k_unEndOfChildren, 2, k_unEndOfChildren, 3, k_unEndOfChildren},
            .nodes = {{0, 0, 0}, {1, 0, 2}, {2, 0, 4}, {3, 100, k_unEndOfChildren}}};
}

/// root -> the word "hello", a single label.
inline DictionaryImage_t SingleHello() {
    return {.labels = {"", "hello"},
            .children = {1, k_unEndOfChildren},
            .nodes = {{0, 0, 0}, {1, 50, k_unEndOfChildren}}};
}
