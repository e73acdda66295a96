#include "uploadfloor.h"

#include "os/clock.h"

CUploadFloor::CUploadFloor(int nWidth, int nHeight)
    : m_pSurface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, nWidth, nHeight)) {
    m_pTexture = m_pDevice->CreateTexture({.unWidth = static_cast<uint32_t>(nWidth),
                                           .unHeight = static_cast<uint32_t>(nHeight),
                                           .eFormat = gpu::EFormat::B8G8R8A8_UNorm,
                                           .unBindFlags = gpu::Bind_ShaderResource});
}

CUploadFloor::~CUploadFloor() {
    cairo_surface_destroy(m_pSurface);
}

double CUploadFloor::Measure() {
    const int64_t nStart = os::GetTicks();
    const int nRed = ++m_nRound % 2;
    cairo_t* pCairo = cairo_create(m_pSurface);
    cairo_set_source_rgb(pCairo, nRed, 0, 1 - nRed);
    cairo_paint(pCairo);
    cairo_destroy(pCairo);
    cairo_surface_flush(m_pSurface);
    m_pDevice->GetImmediateContext().UpdateTexture(
        *m_pTexture, 0, nullptr, cairo_image_surface_get_data(m_pSurface),
        static_cast<uint32_t>(cairo_image_surface_get_stride(m_pSurface)));
    m_pDevice->GetImmediateContext().Flush();
    return static_cast<double>(os::GetTicks() - nStart);
}
