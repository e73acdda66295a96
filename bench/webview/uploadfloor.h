#pragma once

#include "gpu/device.h"

#include <cairo.h>

/// The floor of a view's paint: the bare machine filling a picture of the view's size in one
/// colour and uploading it into a texture, waited for. Each call alternates red and blue.
class CUploadFloor {
public:
    CUploadFloor(int nWidth, int nHeight);
    ~CUploadFloor();
    CUploadFloor(const CUploadFloor&) = delete;
    CUploadFloor& operator=(const CUploadFloor&) = delete;

    /// Nanoseconds.
    double Measure();

private:
    gpu::CRef<gpu::IDevice> m_pDevice = gpu::CreateDevice();
    gpu::CRef<gpu::ITexture> m_pTexture;
    cairo_surface_t* m_pSurface;
    int m_nRound = 0;
};
