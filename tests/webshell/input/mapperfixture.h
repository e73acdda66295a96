#pragma once

#include "overlayevents.h"
#include "webshell/input/overlayinputmapper.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using Inputs = std::vector<BrowserInput_t>;

/// A mapper for a 600-pixel-high browser, on a clock that the test moves.
class Mapper : public testing::Test {
protected:
    Inputs Map(std::initializer_list<vr::VREvent_t> events) {
        Inputs inputs;
        for (const vr::VREvent_t& event : events)
            m_mapper.Map(event, inputs);
        return inputs;
    }

    COverlayInputMapper::Clock_t::time_point m_now{1h};
    std::vector<bool> m_focus;
    COverlayInputMapper m_mapper{
        600,
        {.setFocus = [this](bool b) { m_focus.push_back(b); }, .now = [this] { return m_now; }}};
};

constexpr uint32_t k_unLeft = BrowserModifier_LeftButton;
