#pragma once

#include "webshell/keyboard/dictionaryfile.h"

#include <span>
#include <string>
#include <vector>

/// A dictionary's tables before they are written: labels, child runs and nodes as in the file.
struct DictionaryImage_t {
    std::vector<std::string> labels;
    std::vector<uint32_t> children;
    std::vector<DictionaryFile::Node_t> nodes;
};

struct DictionaryWord_t {
    std::string sWord;
    uint32_t unWeight = 1; ///< 1 to 511; the heaviest are suggested first.
};

/// A radix trie of the words, case folded: inner nodes hold the text segments, and each word is
/// a leaf of its own with its whole spelling, placed before the longer words that share its text.
/// A word met twice keeps its heaviest weight. Words longer than 254 bytes are left out.
DictionaryImage_t BuildDictionaryImage(std::span<const DictionaryWord_t> words);

/// The file's bytes.
std::vector<uint8_t> SerializeDictionary(const DictionaryImage_t& image);
