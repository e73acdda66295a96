// The filters that make or shape numbers and positions.

#include "appcore/input/engine/filter.h"
#include "vrcommon/math/scalar.h"
#include "vrcommon/math/vector.h"

#include <algorithm>
#include <array>
#include <utility>

using vr::HmdVector2_t;

namespace {

enum EAxis { X, Y };

HmdVector2_t GetPosition(const FilterFrame_t& frame) {
    return {{frame.inputs[X], frame.inputs[Y]}};
}

/// One vector while it is enabled, and another while it is not.
class CScalarConstant final : public IFilter {
public:
    static constexpr std::array k_inputs = {"enable"};
    static constexpr std::array k_outputs = {"x", "y", "z"};

    explicit CScalarConstant(const FilterSetup_t& setup)
        : m_on{setup.GetFloat("on/x", 1), setup.GetFloat("on/y", 0), setup.GetFloat("on/z", 0)},
          m_off{setup.GetFloat("off/x", 0), setup.GetFloat("off/y", 0),
                setup.GetFloat("off/z", 0)} {}

    void Evaluate(const FilterFrame_t& frame) override {
        std::ranges::copy(frame.IsOn(0) ? m_on : m_off, frame.outputs.begin());
    }

private:
    const std::array<float, 3> m_on;
    const std::array<float, 3> m_off;
};

class CScaleAndOffset final : public IFilter {
public:
    static constexpr std::array k_inputs = {+k_pchDefaultSlot};
    static constexpr std::array k_outputs = {+k_pchResultOutput};

    explicit CScaleAndOffset(const FilterSetup_t& setup)
        : m_flScale(setup.GetFloat("scale", 1)), m_flOffset(setup.GetFloat("offset", 0)) {}

    void Evaluate(const FilterFrame_t& frame) override {
        frame.outputs[0] = frame.inputs[0] * m_flScale + m_flOffset;
    }

private:
    const float m_flScale;
    const float m_flOffset;
};

/// Keeps a position's direction and reshapes its distance from the middle: the stretch between an
/// inner and an outer radius becomes 0 to 1, and that is raised to a power.
class CResponseCurve final : public IFilter {
public:
    static constexpr std::array k_inputs = {"x", "y"};
    static constexpr std::array k_outputs = {"x", "y"};

    explicit CResponseCurve(const FilterSetup_t& setup) {
        if (setup.definition.eType == FilterType_JoystickSettings) {
            m_flInner = setup.getStickDeadzone(setup.GetString("controller_type"),
                                               setup.GetString("device_path"));
        } else if (setup.definition.eType == FilterType_Deadzone) {
            m_flInner = setup.GetFraction("deadzone_pct", 0);
            m_flOuter = setup.GetFraction("maxzone_pct", 1);
        } else {
            m_flExponent = std::max(setup.GetFloat("exponent", 1), 0.0f);
        }
    }

    void Evaluate(const FilterFrame_t& frame) override {
        HmdVector2_t position = GetPosition(frame);
        const bool bStraight = m_flInner == 0 && m_flOuter == 1 && m_flExponent == 1;
        if (!bStraight)
            position = Vector_Normalize(position) * Reshape(Vector_Length(position));
        std::ranges::copy(position.v, frame.outputs.begin());
    }

private:
    float Reshape(float flDistance) const {
        if (flDistance <= m_flInner)
            return 0;
        if (flDistance >= m_flOuter)
            return 1;
        return std::pow((flDistance - m_flInner) / (m_flOuter - m_flInner), m_flExponent);
    }

    float m_flInner = 0;
    float m_flOuter = 1;
    float m_flExponent = 1;
};

/// Four wedges around a middle. A stick, which has no enable, rests in the middle and so has none.
class CDpad final : public IFilter {
public:
    static constexpr std::array k_inputs = {"x", "y", "enable"};
    static constexpr std::array k_outputs = {"north", "south", "east", "west", "center"};

    explicit CDpad(const FilterSetup_t& setup)
        : m_flMiddleRadius(setup.GetFraction("deadzone_pct", 0.5f)),
          m_flWedgeCosine(std::cos(k_flPi / 4 * (1 + setup.GetFraction("overlap_pct", 0)))),
          m_bSticky(setup.GetBool("sticky")), m_bHasEnable(setup.HasInput("enable")) {}

    void Evaluate(const FilterFrame_t& frame) override {
        constexpr float k_flReleaseShare = 0.9f;
        const HmdVector2_t position = GetPosition(frame);
        const float flDistance = Vector_Length(position);
        m_bOutside = flDistance > m_flMiddleRadius * (m_bOutside ? k_flReleaseShare : 1);

        const bool bWasEngaged =
            std::exchange(m_bEngaged, m_bHasEnable ? frame.IsOn(k_unEnable) : m_bOutside);
        if (!m_bEngaged)
            return;
        if (!m_bSticky || !bWasEngaged)
            Choose(Vector_Normalize(position));
        std::ranges::copy(m_chosen, frame.outputs.begin());
    }

private:
    static constexpr size_t k_unEnable = 2;

    void Choose(const HmdVector2_t& direction) {
        // An exact diagonal must not fall between two wedges.
        constexpr float k_flRounding = 1e-6f;
        const auto IsInWedge = [&](float flCosine) {
            return m_bOutside && flCosine > 0 && flCosine + k_flRounding >= m_flWedgeCosine;
        };
        const auto [x, y] = direction.v;
        m_chosen = {IsInWedge(y), IsInWedge(-y), IsInWedge(x), IsInWedge(-x), !m_bOutside};
    }

    const float m_flMiddleRadius;
    const float m_flWedgeCosine;
    const bool m_bSticky; ///< The first direction holds until the release.
    const bool m_bHasEnable;
    bool m_bOutside = false;
    bool m_bEngaged = false;
    std::array<bool, k_outputs.size()> m_chosen{};
};

/// Gives the notches of a wheel that were turned in this frame: a stick turns it while it is
/// pushed, a finger as it slides over a pad. A pad ticks at every notch.
class CScroll final : public IFilter {
public:
    static constexpr std::array k_inputs = {"x", "y", "touch"};
    static constexpr std::array k_outputs = {"x", "y", "haptic"};

    explicit CScroll(const FilterSetup_t& setup)
        : m_bStick(setup.GetString("source_type") == "joystick"),
          m_bHasTouch(setup.HasInput("touch")),
          m_bDiscrete(setup.GetString("scroll_mode") == "discrete"),
          m_flSpeed(setup.GetFloat("scroll_speed", 1)) {}

    void Evaluate(const FilterFrame_t& frame) override {
        enum { Touch = 2, Haptic = 2 };
        const HmdVector2_t position = GetPosition(frame);
        const bool bInUse = m_bStick || !m_bHasTouch
                                ? Vector_Length(position) > (m_bStick ? k_flStickDeadzone : 0)
                                : frame.IsOn(Touch);
        const bool bWasInUse = std::exchange(m_bInUse, bInUse && frame.bEnabled);
        const HmdVector2_t lastPosition = std::exchange(m_position, position);
        const double flElapsed = frame.flTime - std::exchange(m_flTime, frame.flTime);
        if (!m_bInUse)
            return;
        if (!bWasInUse)
            return Begin(frame);

        const float flSeconds = std::min(static_cast<float>(flElapsed), k_flLongestFrameSeconds);
        const HmdVector2_t turn =
            m_flSpeed * (m_bStick ? position * (k_flNotchesPerSecond * flSeconds)
                                  : (position - lastPosition) * k_flNotchesPerRadius);
        m_remainder += turn;
        for (const EAxis eAxis : {X, Y}) {
            const float flNotches = std::trunc(m_remainder.v[eAxis]);
            m_remainder.v[eAxis] -= flNotches;
            frame.outputs[eAxis] = m_bDiscrete ? flNotches : turn.v[eAxis];
            if (flNotches != 0 && !m_bStick)
                frame.outputs[Haptic] = true;
        }
    }

private:
    static constexpr float k_flStickDeadzone = 0.2f;
    static constexpr float k_flNotchesPerSecond = 10;
    static constexpr float k_flNotchesPerRadius = 4;
    static constexpr float k_flLongestFrameSeconds = 0.1f;

    /// A flick of the stick is one notch, however brief.
    void Begin(const FilterFrame_t& frame) {
        m_remainder = {};
        const EAxis eAxis = std::abs(m_position.v[X]) > std::abs(m_position.v[Y]) ? X : Y;
        if (m_bStick && m_bDiscrete)
            frame.outputs[eAxis] = std::copysign(1.0f, m_position.v[eAxis] * m_flSpeed);
    }

    const bool m_bStick;
    const bool m_bHasTouch;
    const bool m_bDiscrete; ///< Whole notches only.
    const float m_flSpeed;
    bool m_bInUse = false;
    HmdVector2_t m_position{};
    HmdVector2_t m_remainder{};
    double m_flTime = 0;
};

constexpr FilterKind_t k_kinds[] = {
    FilterKind_t::Of<CScalarConstant>(FilterType_ScalarConstant),
    FilterKind_t::Of<CScaleAndOffset>(FilterType_ScaleAndOffset),
    FilterKind_t::Of<CResponseCurve>(FilterType_JoystickSettings),
    FilterKind_t::Of<CResponseCurve>(FilterType_Deadzone),
    FilterKind_t::Of<CResponseCurve>(FilterType_Exponent),
    FilterKind_t::Of<CDpad>(FilterType_Dpad),
    FilterKind_t::Of<CScroll>(FilterType_TrackpadScroll),
};

} // namespace

std::span<const FilterKind_t> GetAxisFilterKinds() {
    return k_kinds;
}
