#include "support/figure.h"
#include "webshell/keyboard/textinputsuggest.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>

namespace {

constexpr int k_nOperations = 2'000;
constexpr uint32_t k_unSuggestions = 3;

struct Word_t {
    std::string sWord;
    uint32_t unWeight;
};

} // namespace

/// The keyboard's first suggestions, before anything is typed: the heaviest words of the whole
/// shipped dictionary. The floor picks as many from a flat list of its words.
BENCH_FIGURE(suggestions_empty_vs_flat_list, 10) {
    const auto pSuggest = CreateTextInputSuggest(
        "en", support::RuntimePath("resources/webinterface/dashboard/suggestions"));
    if (!pSuggest)
        throw std::runtime_error("The shipped dictionary does not load");

    // The same words, in a flat list, weighed by the order the dictionary suggests them in.
    std::vector<std::string> all;
    pSuggest->GetSuggestions("", all, 100'000);
    std::vector<Word_t> flat;
    for (size_t i = 0; i < all.size(); ++i)
        flat.push_back({all[i], static_cast<uint32_t>(all.size() - i)});
    std::reverse(flat.begin(), flat.end());

    std::vector<std::string> words;
    const auto suggest = [&] {
        for (int i = 0; i < k_nOperations; ++i) {
            words.clear();
            pSuggest->GetSuggestions("", words, k_unSuggestions);
            bench::KeepAlive(words);
        }
    };
    std::vector<Word_t> best(k_unSuggestions);
    const auto pick = [&] {
        for (int i = 0; i < k_nOperations; ++i) {
            std::partial_sort_copy(
                flat.begin(), flat.end(), best.begin(), best.end(),
                [](const Word_t& a, const Word_t& b) { return a.unWeight > b.unWeight; });
            words.clear();
            for (const Word_t& word : best)
                words.push_back(word.sWord);
            bench::KeepAlive(words);
        }
    };
    bench::Measurement_t measurement = bench::CompareTimes(suggest, pick, k_nOperations);
    measurement.details.push_back({"suggestions_dictionary_words", double(all.size())});
    return measurement;
}
