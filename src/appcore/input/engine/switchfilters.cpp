// The filters that make switches, or make something of them.

#include "appcore/input/engine/filter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <utility>

namespace {

/// The slots that most of these filters have.
struct SwitchFilter_t : IFilter {
    static constexpr std::array k_inputs = {+k_pchDefaultSlot};
    static constexpr std::array k_outputs = {+k_pchResultOutput};
};

/// Switches on at one level and off below a lower one, so that a trembling finger does not chatter.
class CHysteresis {
public:
    CHysteresis(const FilterSetup_t& setup, const char* pchOn, const char* pchOff,
                float flDefaultOn)
        : m_flOn(setup.GetFloat(pchOn, flDefaultOn)),
          m_flOff(std::min(setup.GetFloat(pchOff, m_flOn * k_flDefaultOffShare), m_flOn)) {}

    bool IsOn(float flValue, bool bWasOn) const {
        return flValue > 0 && flValue >= (bWasOn ? m_flOff : m_flOn);
    }

private:
    static constexpr float k_flDefaultOffShare = 0.9f;

    float m_flOn;
    float m_flOff;
};

/// On while a value, or a position's distance from the middle, is high.
class CThreshold final : public SwitchFilter_t {
public:
    static constexpr std::array k_inputs = {+k_pchDefaultSlot, "x", "y"};

    explicit CThreshold(const FilterSetup_t& setup)
        : m_levels(setup, "activate_threshold", "deactivate_threshold", 0.5f),
          m_bPosition(setup.HasInput("x")) {}

    void Evaluate(const FilterFrame_t& frame) override {
        enum { Value, X, Y };
        const auto& in = frame.inputs;
        m_bOn = m_levels.IsOn(m_bPosition ? std::hypot(in[X], in[Y]) : in[Value], m_bOn);
        frame.outputs[0] = m_bOn;
    }

private:
    const CHysteresis m_levels;
    const bool m_bPosition;
    bool m_bOn = false;
};

/// Stays on after its input for as long as the latch is.
class CLatch final : public SwitchFilter_t {
public:
    static constexpr std::array k_inputs = {"input", "latch"};

    explicit CLatch(const FilterSetup_t&) {}

    void Evaluate(const FilterFrame_t& frame) override {
        enum { Input, Latch };
        frame.outputs[0] = m_bOn = frame.IsOn(Input) || (m_bOn && frame.IsOn(Latch));
    }

private:
    bool m_bOn = false;
};

class CToggle final : public SwitchFilter_t {
public:
    explicit CToggle(const FilterSetup_t& setup) : m_bOn(setup.GetBool("initial_state")) {}

    void Evaluate(const FilterFrame_t& frame) override {
        const bool bWasDown = std::exchange(m_bDown, frame.IsOn(0));
        m_bOn ^= frame.bEnabled && m_bDown && !bWasDown;
        frame.outputs[0] = m_bOn;
    }

private:
    bool m_bOn;
    bool m_bDown = false;
};

class CAnd final : public SwitchFilter_t {
public:
    static constexpr std::array<const char*, 0> k_inputs = {};

    explicit CAnd(const FilterSetup_t&) {}

    void Evaluate(const FilterFrame_t& frame) override {
        frame.outputs[0] = std::ranges::count(frame.inputs, 0.0f) == 0;
    }
};

/// Its value, while the device is there.
class CStaticBool final : public SwitchFilter_t {
public:
    explicit CStaticBool(const FilterSetup_t& setup) : m_bValue(setup.GetBool("value")) {}

    void Evaluate(const FilterFrame_t& frame) override {
        frame.outputs[0] = m_bValue && frame.IsOn(0);
    }

private:
    const bool m_bValue;
};

/// Tells single, double and long presses apart. A single press is known only when it is over, and
/// shows for one frame; the other two last until the release. A kind of press that nothing is bound
/// to neither delays nor replaces a single one.
class CPressState final : public SwitchFilter_t {
public:
    static constexpr std::array k_outputs = {"single", "double", "long", "held", "progress"};

    explicit CPressState(const FilterSetup_t& setup)
        : m_flLongDelay(setup.IsOutputRead("long")
                            ? std::max(setup.GetFloat("long_press_delay", 0.6f), 0.001f)
                            : INFINITY),
          m_flDoubleDelay(setup.IsOutputRead("double") ? setup.GetFloat("double_press_delay", 0.3f)
                                                       : 0) {}

    void Evaluate(const FilterFrame_t& frame) override {
        enum { Single, Double, Long, Held, Progress };
        const bool bDown = frame.IsOn(0);
        if (!frame.bEnabled)
            AbandonPress();
        FollowButton(bDown, frame.flTime);

        const double flElapsed = frame.flTime - m_flPhaseStart;
        if (m_ePhase == EPhase::FirstPress && flElapsed >= m_flLongDelay)
            m_ePhase = EPhase::LongPress;
        if (m_ePhase == EPhase::Released && flElapsed >= m_flDoubleDelay) {
            frame.outputs[Single] = true;
            m_ePhase = EPhase::Idle;
        }

        frame.outputs[Double] = m_ePhase == EPhase::SecondPress;
        frame.outputs[Long] = m_ePhase == EPhase::LongPress;
        frame.outputs[Held] = bDown;
        frame.outputs[Progress] = m_ePhase == EPhase::FirstPress
                                      ? static_cast<float>(flElapsed / m_flLongDelay)
                                      : frame.outputs[Long];
    }

    void AbandonPress() override {
        // A chord may itself be made of a long or double press.
        if (m_ePhase != EPhase::LongPress && m_ePhase != EPhase::SecondPress)
            m_ePhase = EPhase::Abandoned;
    }

private:
    enum class EPhase { Idle, FirstPress, LongPress, Released, SecondPress, Abandoned };

    void FollowButton(bool bDown, double flTime) {
        EPhase eNext = m_ePhase;
        if (bDown && m_ePhase == EPhase::Idle)
            eNext = EPhase::FirstPress;
        else if (bDown && m_ePhase == EPhase::Released)
            eNext = EPhase::SecondPress;
        else if (!bDown && m_ePhase != EPhase::Released)
            eNext = m_ePhase == EPhase::FirstPress ? EPhase::Released : EPhase::Idle;
        if (std::exchange(m_ePhase, eNext) != eNext)
            m_flPhaseStart = flTime;
    }

    const double m_flLongDelay;
    const double m_flDoubleDelay;
    EPhase m_ePhase = EPhase::Idle;
    double m_flPhaseStart = 0;
};

/// Takes hold when the fingers are closed and squeeze, and lets go when they do neither.
class CGrab final : public SwitchFilter_t {
public:
    static constexpr std::array k_inputs = {"value", "force", "capsense", "enable"};

    explicit CGrab(const FilterSetup_t& setup)
        : m_closure(setup, "value_hold_threshold", "value_release_threshold", 0.7f),
          m_force(setup, "force_hold_threshold", "force_release_threshold", 0.05f),
          m_bNeedsEnable(setup.HasInput("enable")) {}

    void Evaluate(const FilterFrame_t& frame) override {
        enum { Value, Force, Capsense, Enable };
        const auto& in = frame.inputs;
        const bool bClosed = m_closure.IsOn(std::max(in[Value], in[Capsense]), m_bOn);
        const bool bSqueezed = m_force.IsOn(in[Force], m_bOn);
        m_bOn = (m_bOn ? bClosed || bSqueezed : bClosed && bSqueezed) &&
                (!m_bNeedsEnable || frame.IsOn(Enable));
        frame.outputs[0] = m_bOn;
    }

private:
    const CHysteresis m_closure;
    const CHysteresis m_force;
    const bool m_bNeedsEnable;
    bool m_bOn = false;
};

/// A tick that the user feels when a switch turns on or off. Each edge has its own amplitude,
/// duration (seconds) and frequency (Hz); the edge off borrows the edge on's duration and
/// frequency when it names none. A duration or frequency not above 0 leaves the choice to us.
class CHapticTick final : public SwitchFilter_t {
public:
    static constexpr std::array k_outputs = {"amplitude", "duration", "frequency"};

    explicit CHapticTick(const FilterSetup_t& setup)
        : m_on(ReadTick(setup, "haptic_", 1, k_defaultTick)),
          m_off(ReadTick(setup, "off_haptic_", 0, m_on)) {}

    void Evaluate(const FilterFrame_t& frame) override {
        if (std::exchange(m_bOn, frame.IsOn(0)) == frame.IsOn(0) || !frame.bEnabled)
            return;
        const Tick_t& tick = m_bOn ? m_on : m_off;
        frame.outputs[HapticOutput_Amplitude] = tick.flAmplitude;
        frame.outputs[HapticOutput_Duration] = tick.flSeconds;
        frame.outputs[HapticOutput_Frequency] = tick.flFrequency;
    }

private:
    struct Tick_t {
        float flAmplitude, flSeconds, flFrequency;
    };
    static constexpr Tick_t k_defaultTick = {1, 0.005f, 200};

    static Tick_t ReadTick(const FilterSetup_t& setup, const std::string& sPrefix,
                           float flDefaultAmplitude, const Tick_t& fallback) {
        const auto Positive = [](float flValue, float flDefault) {
            return flValue > 0 ? flValue : flDefault;
        };
        return {setup.GetFloat((sPrefix + "amplitude").c_str(), flDefaultAmplitude),
                Positive(setup.GetFloat((sPrefix + "duration").c_str(), fallback.flSeconds),
                         k_defaultTick.flSeconds),
                Positive(setup.GetFloat((sPrefix + "frequency").c_str(), fallback.flFrequency),
                         k_defaultTick.flFrequency)};
    }

    const Tick_t m_on;
    const Tick_t m_off;
    bool m_bOn = false;
};

constexpr FilterKind_t k_kinds[] = {
    FilterKind_t::Of<CThreshold>(FilterType_BooleanThreshold),
    FilterKind_t::Of<CLatch>(FilterType_BooleanLatch),
    FilterKind_t::Of<CToggle>(FilterType_BooleanToggle),
    FilterKind_t::Of<CAnd>(FilterType_BooleanAnd),
    FilterKind_t::Of<CStaticBool>(FilterType_StaticBool),
    FilterKind_t::Of<CPressState>(FilterType_ButtonPressState),
    FilterKind_t::Of<CGrab>(FilterType_Grab),
    FilterKind_t::Of<CHapticTick>(FilterType_TriggerHaptic),
};

} // namespace

std::span<const FilterKind_t> GetSwitchFilterKinds() {
    return k_kinds;
}
