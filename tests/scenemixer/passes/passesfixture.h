/*
 * Runs the compositor's passes on a simulated headset and reads the result back as pixels. A test
 * submits painted images, Compose records and executes a frame, and AtCenter picks a pixel for
 * EXPECT_COLOR to compare. HeadsetProperties changes what the headset reports about itself.
 */
#pragma once

#include "scenemixer/passes/passsupport.h"
#include "support/composition/compositionrig.h"
#include "support/gpu/gpulog.h"
#include "support/gpu/picture.h"
#include "support/system/runningsystem.h"
#include "tandril/propertyaccessor.h"
#include "tandril/settings.h"
#include "vrcommon/context/interfacecontext.h"

#include <cstring>

using support::Picture_t;
using support::Rgba_t;

/// Sets the simulated headset's properties, as its driver would.
class HeadsetProperties {
public:
    // The value's type picks the call: text, a single number or bool, or else an array stored as
    // binary. A string literal is deduced as an array of char and would be stored as binary, so
    // text has to be passed as std::string.
    template <class T>
    void Set(vr::ETrackedDeviceProperty eProperty, const T& value) const {
        if constexpr (std::is_same_v<T, std::string>)
            ASSERT_EQ(m_properties.SetString(m_ulHeadset, eProperty, value),
                      vr::TrackedProp_Success);
        else if constexpr (std::is_arithmetic_v<T>)
            ASSERT_EQ(m_properties.Set(m_ulHeadset, eProperty, value), vr::TrackedProp_Success);
        else
            ASSERT_EQ(m_properties.SetArray(m_ulHeadset, eProperty, std::span(value),
                                            vr::k_unBinaryPropertyTag),
                      vr::TrackedProp_Success);
    }

private:
    vr::CPropertyAccessor m_properties{vr_internal::VRProperties()};
    // Device index 0 is the headset's. The lookup happens on construction, so the system must be
    // running by then.
    vr::PropertyContainerHandle_t m_ulHeadset =
        vr_internal::VRProperties()->DeviceIndexToPropertyContainer(0);
};

/// The passes on the simulated headset, under the validation layer.
class Passes : public support::RunningSystem {
protected:
    // The panel holds the eyes side by side, so the right eye's centre is at x = 640 + 320 = 960
    // and y = 360.
    static constexpr uint32_t k_unEyeWidth = 640;
    static constexpr uint32_t k_unEyeHeight = 720;

    // The rig exists only from here on, so a derived fixture has to call this before it uses Rig()
    // or Composition().
    void SetUp() override {
        RunningSystem::SetUp();
        m_pRig = std::make_unique<support::CCompositionRig>();
    }

    support::CCompositionRig& Rig() { return *m_pRig; }
    CComposition& Composition() { return *m_pRig->pPasses; }

    // Calls colorAt with the column and row of each pixel, row by row: at a width of 8, pixel 10
    // is column 2 of row 1.
    static Image_t Paint(uint32_t unWidth, uint32_t unHeight, const auto& colorAt) {
        Image_t image{unWidth, unHeight, std::vector<uint8_t>(unWidth * unHeight * sizeof(Rgba_t))};
        for (uint32_t i = 0; i < unWidth * unHeight; ++i) {
            const Rgba_t color = colorAt(i % unWidth, i / unWidth);
            std::memcpy(image.Pixel(i % unWidth, i / unWidth), &color, sizeof(color));
        }
        return image;
    }

    void SubmitColors(Rgba_t left, Rgba_t right, uint32_t unIndex = 0) {
        Rig().Submit(vr::Eye_Left, Paint(8, 8, [&](auto...) { return left; }), unIndex);
        Rig().Submit(vr::Eye_Right, Paint(8, 8, [&](auto...) { return right; }), unIndex);
    }

    static Picture_t Read(IVRRenderer::Texture* pTexture) {
        return support::ReadPicture(*pTexture->AsD3D11()->pTexture);
    }

    /// Executes what has been recorded, and gives the panel.
    Picture_t Present() {
        Rig().Execute();
        return Read(Rig().backBuffer);
    }

    Picture_t Compose() {
        Rig().Record();
        return Present();
    }

    static Rgba_t AtCenter(const Picture_t& panel, vr::EVREye eEye = vr::Eye_Left) {
        return panel.At(eEye * k_unEyeWidth + k_unEyeWidth / 2, k_unEyeHeight / 2);
    }

private:
    // Declared before the rig and so destroyed after it, which keeps the log there while the rig
    // is torn down.
    support::CGpuLog m_validation;
    std::unique_ptr<support::CCompositionRig> m_pRig;
};

// The wanted colour is variadic because a braced one such as {138, 0, 187, 255} has commas. Both
// arguments are evaluated once, which matters when they draw, and each may be off by 2 for
// rounding.
#define EXPECT_COLOR(actual, ...)                                                                  \
    do {                                                                                           \
        const Rgba_t seen = actual, wanted = __VA_ARGS__;                                          \
        EXPECT_TRUE(seen.IsNear(wanted, 2)) << seen << " instead of " << wanted;                   \
    } while (false)
