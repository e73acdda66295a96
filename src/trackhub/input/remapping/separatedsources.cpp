/*
 * Splits a source into one piece for each input before remapping and joins the pieces again
 * afterwards. The pieces of one source share a number under a temporary member, and the merge
 * joins those that have the same number and are otherwise still alike. A source that was left
 * whole gets no number, so the merge keeps it as it is.
 */
#include "trackhub/input/remapping/separatedsources.h"

#include "trackhub/input/remapping/remappingsearch.h"
#include "vrcore/json.h"

#include <algorithm>

namespace {

constexpr char k_pchIndex[] = "separation_index";

bool IsPiece(const Json::Value& source) {
    return JsonHasMember(source, k_pchIndex) && JsonHasMember(source, "path") &&
           JsonHasMember(source, "mode") && JsonMember(source, "inputs").isObject();
}

bool HaveSameText(const Json::Value& a, const Json::Value& b, const std::string& sMember) {
    return JsonGetString(a, sMember) == JsonGetString(b, sMember);
}

bool BelongTogether(const Json::Value& a, const Json::Value& b) {
    if (!IsPiece(a) || !IsPiece(b) || !HaveSameText(a, b, k_pchIndex) ||
        !HaveSameText(a, b, "path") || !HaveSameText(a, b, "mode"))
        return false;
    const Json::Value& parametersA = JsonGetObject(a, "parameters");
    const Json::Value& parametersB = JsonGetObject(b, "parameters");
    // JsonCpp lists names in its map's order, so equal lists mean the same parameters, however
    // they were written.
    const Json::Value::Members names = parametersA.getMemberNames();
    return names == parametersB.getMemberNames() &&
           std::ranges::all_of(names, [&](const std::string& sName) {
               return HaveSameText(parametersA, parametersB, sName);
           });
}

} // namespace

Json::Value SplitSourcesForRemapping(const RemappingLayout_t& layout, const Json::Value& sources) {
    Json::Value result = Json::arrayValue;
    int nIndex = 0;
    for (const Json::Value& source : sources) {
        const Json::Value& inputs = JsonMember(source, "inputs");
        if (!inputs.isObject())
            continue;
        const CRemappingSearch search(layout, JsonGetString(source, "path"));
        const auto HasRule = [&](const std::string& sInput) {
            return search.FindModeInputRemapping(JsonGetString(source, "mode"), sInput) != nullptr;
        };
        const Json::Value::Members names = inputs.getMemberNames();
        // One rule is enough to split all inputs: with a rule for "click" alone, "click" and
        // "touch" become two pieces with the same number. A single input needs no split.
        if (names.size() < 2 || std::ranges::none_of(names, HasRule)) {
            result.append(source);
            continue;
        }
        for (const std::string& sName : names) {
            // The copy keeps path, mode and parameters, so that each piece can be remapped by
            // itself.
            Json::Value& piece = result.append(source);
            piece["inputs"].clear();
            piece["inputs"][sName] = inputs[sName];
            piece[k_pchIndex] = nIndex;
        }
        ++nIndex;
    }
    return result;
}

Json::Value MergeSeparatedSources(const Json::Value& sources) {
    Json::Value result = Json::arrayValue;
    for (const Json::Value& source : sources) {
        // A piece joins the first match, so the merged source stands where its first piece stood.
        const auto it = std::find_if(result.begin(), result.end(), [&](const Json::Value& earlier) {
            return BelongTogether(earlier, source);
        });
        if (it == result.end())
            result.append(source);
        else
            Json_MergeObjects((*it)["inputs"], source["inputs"]);
    }
    for (Json::Value& source : result)
        source.removeMember(k_pchIndex);
    return result;
}
