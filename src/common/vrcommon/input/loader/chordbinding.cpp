/*
 * Builds chords in three steps that must run in this order. ParseChords reads the entries and
 * lists the inputs of each chord as waiting. AttachSourceToChords is then called for inputs of
 * sources, and moves each one that matches from the waiting list into a slot of the chord's
 * filter. CompleteChord emits the filter and its binding only if nothing is left waiting.
 */
#include "vrcommon/input/loader/chordbinding.h"

#include "vrcommon/input/loader/actionbindingconfigloader.h"
#include "vrcommon/input/loader/strictjson.h"
#include "vrcore/encoding.h"
#include "vrcore/strings.h"

#include <algorithm>

namespace {

/// Empty when a device is missing.
std::vector<ChordBinding_t::Input_t> ParseInputs(const CActionBindingConfigLoader& loader,
                                                 const Json::Value& entry) {
    // Must come before the members are read, since jsoncpp allows a lookup by key only in an
    // object or null.
    if (!entry.isObject())
        FailLoad("Item in \"chords\" array is not an object");
    if (!entry["inputs"].isArray() || !entry.isMember("output"))
        FailLoad("Item in \"chords\" array missing inputs or output");

    std::vector<ChordBinding_t::Input_t> inputs;
    for (const Json::Value& pair : entry["inputs"]) {
        if (JsonAsArray(pair).size() != 2 || !pair[0].isString() || !pair[1].isString())
            FailLoad("Item in \"chords\" array missing correct number of inputs");
        // Flipped like the path of a source, because AttachSourceToChords compares the two for
        // equality.
        const std::string sPath = loader.FilterInputSourceName(pair[0].asString());
        if (!loader.IsAvailable(sPath)) {
            LogInfo("Controller (%s) not available for input to chord, ignoring chord\n",
                    sPath.c_str());
            // One missing device drops the whole chord, including the inputs collected so far.
            return {};
        }
        inputs.push_back({sPath, pair[1].asString()});
    }
    return inputs;
}

std::string MakeFilterName(int nNumber, const std::string& sActionSet) {
    const size_t unLength = sActionSet.empty() ? 0 : sActionSet.size() - 1;
    return FormatString("chord_%d_%u", nNumber, ComputeCRC32(0, sActionSet.data(), unLength));
}

} // namespace

std::vector<ChordBinding_t> ParseChords(const CActionBindingConfigLoader& loader,
                                        const std::string& sActionSet,
                                        const Json::Value& sections) {
    std::vector<ChordBinding_t> chords;
    int nNumber = 0;
    for (const Json::Value& entry :
         ReadOptionalArray(sections, "chords", "\"chords\" member must be an array")) {
        // The number rises for skipped entries too, so a chord's name does not depend on which
        // devices are there: if the second of three is skipped, the others are still 1 and 3.
        ChordBinding_t chord{.binding = {.sAction = JsonGetString(entry, "output"),
                                         .sActionSet = sActionSet,
                                         .sMode = "chord",
                                         .sInput = "chord"},
                             .filter = {.sName = MakeFilterName(++nNumber, sActionSet),
                                        .eType = FilterType_BooleanAnd}};
        chord.waiting = ParseInputs(loader, entry);
        // A chord of nothing would be on for ever.
        if (chord.waiting.empty())
            continue;

        // The binding is listed under the device and component of the chord's first input.
        SplitInputPath(chord.waiting.front().sPath, &chord.binding.sDevicePath,
                       &chord.binding.sComponentPath);
        // Copied now, because the waiting list is emptied as sources arrive.
        for (const ChordBinding_t::Input_t& input : chord.waiting)
            chord.binding.chordSourcePaths.push_back(input.sPath);
        chords.push_back(std::move(chord));
    }
    return chords;
}

void AttachSourceToChords(std::vector<ChordBinding_t>& chords, const BindingSource_t& source,
                          const std::string& sInput, const std::string& sSwitchPath,
                          const std::set<std::string>& feedingFilters) {
    const ChordBinding_t::Input_t input{source.sPath, sInput};
    for (ChordBinding_t& chord : chords) {
        if (std::ranges::find(chord.waiting, input) == chord.waiting.end())
            continue;
        // The input stays in the waiting list, so the chord is dropped at the end unless another
        // source supplies it.
        if (!IsValidChordInputForMode(source.sMode, sInput)) {
            LogInfo(
                "Item %s in \"chords\" array invalid input type given modes selected (%s, %s)\n",
                source.sPath.c_str(), source.sMode.c_str(), sInput.c_str());
            continue;
        }
        // The slot is named by the number still waiting, so this must precede the erase. A chord
        // of two different inputs fills "2", then "1"; the count falls each time, so no slot is
        // used twice.
        chord.filter.inputs[std::to_string(chord.waiting.size())] = sSwitchPath;
        chord.binding.feedingFilters.insert(feedingFilters.begin(), feedingFilters.end());
        std::erase(chord.waiting, input);
    }
}

void CompleteChord(CActionBindingConfigLoader& loader, ChordBinding_t chord) {
    if (!chord.waiting.empty()) {
        LogInfo("Unbound input (%s,%s) for chord, ignoring chord.",
                chord.waiting.front().sPath.c_str(), chord.waiting.front().sName.c_str());
        return;
    }
    ActionBinding_t& binding = chord.binding;
    binding.sources = {
        MakeFilterOutputPath(loader.AddFilter(binding.sActionSet, std::move(chord.filter)))};
    // An output that names a simulated action makes the chord a source of that action instead of a
    // binding of its own.
    if (CSimulatedActionBase* pSimulated = loader.FindSimulatedAction(binding.sAction))
        pSimulated->AddSource(std::move(binding));
    else
        loader.AddBinding(std::move(binding));
}
