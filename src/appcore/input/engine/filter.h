#pragma once

#include "vrcommon/input/bindingfilter.h"

#include <functional>
#include <memory>
#include <span>

/// What a filter works on in one frame, in the order of its kind's slots.
struct FilterFrame_t {
    bool IsOn(size_t unInput) const { return inputs[unInput] != 0; }

    std::span<const float> inputs; ///< 0 for one that the filter does not have.
    std::span<float> outputs;      ///< They start as 0.
    double flTime;                 ///< Seconds.
    /// False while no action listens. Presses made then must have no effect later.
    bool bEnabled;
};

/// A filter at work: the computation that a BindingFilter_t describes, and what it remembers.
class IFilter {
public:
    virtual ~IFilter() = default;

    virtual void Evaluate(const FilterFrame_t& frame) = 0;

    /// A chord has used the present press, which is to mean nothing by itself.
    virtual void AbandonPress() {}
};

/// The user's dead zone for the sticks of a controller type at a device path, from 0 to 1.
using StickDeadzoneSource_t =
    std::function<float(const std::string& sControllerType, const std::string& sDevicePath)>;

/// What a filter is made from.
struct FilterSetup_t {
    float GetFloat(const char* pchParameter, float flDefault) const;
    /// For a parameter that is written either as a fraction or, above 1, as a percentage.
    float GetFraction(const char* pchParameter, float flDefault) const;
    bool GetBool(const char* pchParameter) const;
    std::string GetString(const char* pchParameter) const;
    bool HasInput(const char* pchSlot) const { return definition.inputs.contains(pchSlot); }
    bool IsOutputRead(const char* pchOutput) const;

    const BindingFilter_t& definition;
    const std::set<std::string>& readPaths; ///< All that bindings and filters read.
    const StickDeadzoneSource_t& getStickDeadzone;
};

/// How one type of filter is made and connected.
struct FilterKind_t {
    /// Filter is an IFilter with the arrays k_inputs and k_outputs.
    template <class Filter>
    static constexpr FilterKind_t Of(EBindingFilterType eType) {
        return {eType, Filter::k_inputs, Filter::k_outputs,
                [](const FilterSetup_t& setup) -> std::unique_ptr<IFilter> {
                    return std::make_unique<Filter>(setup);
                }};
    }

    EBindingFilterType eType;
    std::span<const char* const> inputSlots; ///< None for a filter that takes all that it is given.
    std::span<const char* const> outputs;
    std::unique_ptr<IFilter> (*pfnCreate)(const FilterSetup_t&);
};

inline constexpr size_t k_unMaxFilterOutputs = 5;

/// The outputs of a haptic filter. The amplitude is above 0 in the frames in which it fires.
enum EHapticFilterOutput { HapticOutput_Amplitude, HapticOutput_Duration, HapticOutput_Frequency };

/// Null for a pose offset, which never changes and so is not evaluated.
const FilterKind_t* FindFilterKind(EBindingFilterType eType);

std::span<const FilterKind_t> GetSwitchFilterKinds();
std::span<const FilterKind_t> GetAxisFilterKinds();
