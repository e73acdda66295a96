#pragma once

#include "vrcommon/input/actionbindingconfig.h"
#include "vrcommon/input/loader/bindingsource.h"

class CActionBindingConfigLoader;

/// An action that is on while several inputs are. The sources of its action set supply them.
struct ChordBinding_t {
    struct Input_t {
        std::string sPath;
        std::string sName;
        bool operator==(const Input_t&) const = default;
    };

    ActionBinding_t binding;
    BindingFilter_t filter;
    std::vector<Input_t> waiting; ///< What no source has supplied yet.
};

/// The "chords" of an action set, without those whose devices are missing. A flaw ends in FailLoad.
std::vector<ChordBinding_t> ParseChords(const CActionBindingConfigLoader& loader,
                                        const std::string& sActionSet, const Json::Value& sections);

/// Hands an input, which is read at sSwitchPath behind those filters, to the chords that wait for
/// it.
void AttachSourceToChords(std::vector<ChordBinding_t>& chords, const BindingSource_t& source,
                          const std::string& sInput, const std::string& sSwitchPath,
                          const std::set<std::string>& feedingFilters);

/// Emits the chord's filter and binding if it has all its inputs.
void CompleteChord(CActionBindingConfigLoader& loader, ChordBinding_t chord);
