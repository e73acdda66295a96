#pragma once

#include "vrcommon/input/bindingfilter.h"
#include "vrcommon/input/loader/bindingsource.h"

class CActionBindingConfigLoader;

/// Makes the click, touch or position of one source out of the components that the controller
/// really has, so that one binding file works on controllers of different build.
///
/// One builder serves one input. Its operations add the filters that are needed and return the
/// paths to read, or nothing when the controller lacks the components.
class CSourceBuilder {
public:
    struct Axes_t {
        std::string sX;
        std::string sY;
    };

    CSourceBuilder(CActionBindingConfigLoader& loader, const BindingSource_t& source,
                   const InputBinding_t& input)
        : m_loader(loader), m_source(source), m_input(input) {}

    CActionBindingConfigLoader& GetLoader() const { return m_loader; }
    const BindingSource_t& GetSource() const { return m_source; }
    const InputBinding_t& GetInput() const { return m_input; }
    /// The source's type in the input profile.
    std::string GetSourceType() const;
    /// The filters that the input passes through.
    const std::set<std::string>& GetUsedFilters() const { return m_usedFilters; }

    /// A leaf is a component below the source, as "/click"; "" is the source itself.
    std::string PathOf(const char* pchLeaf) const { return m_source.sPath + pchLeaf; }
    bool HasBoolean(const char* pchLeaf) const;
    bool HasScalar(const char* pchLeaf) const;
    bool HasXY() const { return HasScalar("/x") && HasScalar("/y"); }
    Axes_t GetRawAxes() const { return {PathOf("/x"), PathOf("/y")}; }

    /// The filter's name is given as a prefix to the source's. Returns the whole name.
    std::string AddFilter(BindingFilter_t filter);
    /// The whole name of the filter with that prefix, if another input of the source has added it.
    std::optional<std::string> ShareFilter(const char* pchPrefix);

    /// A path that is true while the control is clicked.
    std::optional<std::string> BuildClickSource();
    std::optional<std::string> BuildTouchSource();
    std::optional<Axes_t> BuildPositionSources();

    /// Applies the user's own settings for this stick.
    Axes_t AddStickSettings(const char* pchPrefix, const Axes_t& axes);
    /// Lets the user feel the boolean at that path, if the amplitudes call for it.
    void AddHapticFilter(const std::string& sPath, float flDefaultAmplitude);
    /// The path of a number that follows the boolean at that path.
    std::string AddScalarTranslation(const std::string& sPath);

private:
    /// The parameters of a source that say where a threshold filter switches, and their defaults.
    struct Thresholds_t;

    std::string GetForcedInput() const;
    std::optional<BindingFilter_t> ChooseClickThreshold() const;
    std::optional<std::string> BuildSwitch();
    std::string FinishClickSource(const std::string& sClickPath, float flDefaultAmplitude);
    BindingFilter_t MakeThresholdFilter1D(const char* pchLeaf) const;
    BindingFilter_t MakeThresholdFilter2D() const;
    std::string AddThreshold(BindingFilter_t filter, const Thresholds_t& thresholds,
                             const char* pchNameSuffix = "");
    std::string AddLatch(const char* pchPrefix, const std::string& sInput,
                         const std::string& sLatch);
    std::string AddAxisInversion(const char* pchAxis);
    Axes_t AddAxesFilter(const char* pchPrefix, EBindingFilterType eType, const Axes_t& axes,
                         const Json::Value& parameters);
    std::string AddNamedFilter(BindingFilter_t filter);

    CActionBindingConfigLoader& m_loader;
    const BindingSource_t& m_source;
    const InputBinding_t& m_input;
    std::set<std::string> m_usedFilters;
};
