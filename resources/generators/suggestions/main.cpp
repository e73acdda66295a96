// Compiles each "<language>_words.txt" of this folder into the keyboard's
// "<language>_compiled_words.dict". A list holds words separated by blanks, most used first;
// lines that begin with '#' are comments. The first word weighs 511, and the weight falls with
// the logarithm of a word's rank.

#include "webshell/keyboard/dictionarywriter.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// Words are gathered before any is weighted, because the scale depends on how many there are. A
// file that can't be opened gives an empty list.
std::vector<DictionaryWord_t> ReadWordList(const std::filesystem::path& path) {
    std::ifstream file(path);
    std::vector<std::string> words;
    for (std::string sLine; std::getline(file, sLine);) {
        // Only a '#' in the very first column makes a comment; after a blank it is read as part of
        // a word.
        if (sLine.starts_with('#'))
            continue;
        std::istringstream line(sLine);
        for (std::string sWord; line >> sWord;)
            words.push_back(sWord);
    }
    std::vector<DictionaryWord_t> weighted;
    // Adding 2 keeps the divisor above zero even for an empty list, and larger than the logarithm
    // of the last rank, so every share stays positive.
    const double flScale = std::log(static_cast<double>(words.size()) + 2.0);
    for (size_t i = 0; i < words.size(); ++i) {
        // With 8 words the divisor is ln 10: the first word gets 511, the second 1 + 0.699 * 510,
        // rounded to 357, and the eighth 50. No weight falls below 1.
        const double flShare = 1.0 - std::log(static_cast<double>(i) + 1.0) / flScale;
        const auto unWeight = static_cast<uint32_t>(std::lround(1.0 + flShare * 510.0));
        weighted.push_back({words[i], unWeight});
    }
    return weighted;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s RESOURCES_FOLDER\n", argv[0]);
        return 2;
    }
    const std::filesystem::path output =
        std::filesystem::path(argv[1]) / "webinterface/dashboard/suggestions";
    std::filesystem::create_directories(output);
    for (const auto& entry : std::filesystem::directory_iterator(WORD_LIST_FOLDER)) {
        const std::string sName = entry.path().filename().string();
        if (!sName.ends_with("_words.txt"))
            continue;
        // 10 is the length of "_words.txt", so "english_words.txt" leaves "english".
        const std::string sLanguage = sName.substr(0, sName.size() - 10);
        const DictionaryImage_t image = BuildDictionaryImage(ReadWordList(entry.path()));
        // Checked before anything is written for this language; dictionaries finished earlier in
        // the loop stay on disk.
        if (image.labels.size() > 0xFFFF) {
            std::fprintf(stderr, "%s: more labels than a node can number\n", sName.c_str());
            return 1;
        }
        const std::vector<uint8_t> bytes = SerializeDictionary(image);
        const std::filesystem::path target = output / (sLanguage + "_compiled_words.dict");
        std::ofstream file(target, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        if (!file) {
            std::fprintf(stderr, "cannot write %s\n", target.c_str());
            return 1;
        }
    }
    return 0;
}
