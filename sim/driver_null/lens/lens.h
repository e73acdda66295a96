#pragma once

#include "tandril/distortion.h"

#include <vector>

/// The simulated headset's lens, the same for both eyes and centred on the eye's viewport. It needs
/// a barrel-shaped picture, and spreads red and blue apart towards the rim.
class CLens {
public:
    /// The size of one eye's viewport, whose pixels are square.
    CLens(uint32_t unWidth, uint32_t unHeight);

    /// The tangents from the axis to the rendered image's right edge, and to its upper one.
    vr::HmdVector2_t GetHalfExtent() const { return {{1.0f, static_cast<float>(m_flAspect)}}; }

    /// From the viewport to the rendered image.
    vr::DistortionCoordinates_t Distort(vr::DistortionCoordinate_t point) const;

    /// From the rendered image to the viewport, for red, green or blue.
    vr::DistortionCoordinate_t Undistort(vr::EVRDistortionChannel eChannel,
                                         vr::DistortionCoordinate_t point) const;

    /// The lens hides the rendered image's corners.
    static std::vector<vr::HmdVector2_t> BuildHiddenAreaMesh(vr::EHiddenAreaMeshType eType);

private:
    /// In half widths from the centre.
    double GetRadius(vr::DistortionCoordinate_t point) const;

    double m_flAspect;
};
