/*
 * Copies the colour and depth that an application submits from its OpenGL context into shared
 * textures imported into that same context. The constructor asks for the size and format behind
 * the submitted names and describes shared textures to match. Import wraps those as OpenGL names
 * and makes two framebuffers; CopyTo attaches source and destination to them, blits and detaches.
 * The context current at construction has to stay current throughout. IsImportAlive tells whether
 * names made for an earlier submission still hold.
 */
#include "appcore/compositor/textures/opengl/submittedgltexture.h"

#include "vrcore/log.h"
#include "vrcore/strings.h"

using gpu::EFormat;

// Import leaves this in the element's pImport, and CopyTo takes it from there. The destructor's
// body runs before the members go, so pColor can still tell whether the framebuffers' context is
// current. If it is not, the names are left alone, as another context may use the same numbers.
struct CSubmittedGLTexture::Objects_t : ITextureImport {
    explicit Objects_t(CGLFunctions& gl) : gl(gl) {}
    ~Objects_t() override {
        if (pColor && pColor->IsUsable())
            gl.glDeleteFramebuffers(framebuffers.size(), framebuffers.data());
    }

    CGLFunctions& gl;
    std::unique_ptr<CImportedGLTexture> pColor;
    std::unique_ptr<CImportedGLTexture> pDepth;
    std::array<GLuint, 2> framebuffers{}; ///< To read from and to draw to.
};

namespace {

// Three-channel formats take a four-channel partner. Format 0, left by a name that could not be
// inspected, gives Unknown, and Share then refuses the texture.
EFormat GetColorFormat(GLint nInternal) {
    switch (nInternal) {
    case GL_RGBA:
    case GL_RGB8:
    case GL_RGBA8:
        return EFormat::R8G8B8A8_UNorm;
    case GL_SRGB8:
    case GL_SRGB8_ALPHA8:
        return EFormat::R8G8B8A8_UNorm_sRGB;
    case GL_RGBA16:
        return EFormat::R16G16B16A16_UNorm;
    case GL_RGBA16F:
    case GL_RGB16F:
        return EFormat::R16G16B16A16_Float;
    default:
        return EFormat::Unknown;
    }
}

/// A blit cannot convert depth, so the shared texture follows the application's.
EFormat GetDepthFormat(GLint nInternal) {
    switch (nInternal) {
    case GL_DEPTH_COMPONENT16:
        return EFormat::R16_Typeless;
    case GL_DEPTH_COMPONENT:
    case GL_DEPTH_COMPONENT24:
    case GL_DEPTH_STENCIL:
    case GL_DEPTH24_STENCIL8:
        return EFormat::R24G8_Typeless;
    case GL_DEPTH_COMPONENT32F:
        return EFormat::R32_Typeless;
    case GL_DEPTH32F_STENCIL8:
        return EFormat::R32G8X24_Typeless;
    default:
        return EFormat::Unknown;
    }
}

/// Binds two framebuffers and turns off what would change a blit; puts it all back afterwards.
class CBlitState {
public:
    // The previous names are read in the initialiser list, before Bind replaces them. Only
    // switches found on are turned off, so the destructor turns just those on again.
    CBlitState(const CGLFunctions& gl, const std::array<GLuint, 2>& framebuffers)
        : m_gl(gl), m_previous{GLuint(gl.GetInteger(GL_READ_FRAMEBUFFER_BINDING)),
                               GLuint(gl.GetInteger(GL_DRAW_FRAMEBUFFER_BINDING))} {
        Bind(framebuffers);
        for (size_t i = 0; i < k_switches.size(); ++i) {
            m_wereOn[i] = gl.glIsEnabled(k_switches[i]);
            if (m_wereOn[i])
                gl.glDisable(k_switches[i]);
        }
    }
    CBlitState(const CBlitState&) = delete;
    ~CBlitState() {
        Bind(m_previous);
        for (size_t i = 0; i < k_switches.size(); ++i) {
            if (m_wereOn[i])
                m_gl.glEnable(k_switches[i]);
        }
    }

private:
    static constexpr std::array<GLenum, 2> k_switches = {GL_SCISSOR_TEST, GL_RASTERIZER_DISCARD};

    void Bind(const std::array<GLuint, 2>& framebuffers) const {
        m_gl.glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffers.front());
        m_gl.glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffers.back());
    }

    const CGLFunctions& m_gl;
    const std::array<GLuint, 2> m_previous;
    std::array<bool, k_switches.size()> m_wereOn;
};

} // namespace

CSubmittedGLTexture::CSubmittedGLTexture(const SharedTextureParams& params, CGLFunctions& gl,
                                         gpu::IDevice& sharingDevice)
    : CSubmittedTexture(params), m_gl(gl) {
    const GLenum eTextureTarget =
        params.eFlags & vr::Submit_GlArrayTexture ? GL_TEXTURE_2D_ARRAY : GL_TEXTURE_2D;
    m_color = Inspect(params.eFlags & vr::Submit_GlRenderBuffer ? GL_RENDERBUFFER : eTextureTarget,
                      params.pTexture->pHandle);
    m_depth = InspectDepth(eTextureTarget);

    const EFormat eFormat = GetColorFormat(m_color.nFormat);
    // Plain eight-bit colour is shared as sRGB with its bytes unchanged; Import makes up for the
    // difference by viewing it as plain. Other formats are shared as they are.
    m_description = {.pDevice = &sharingDevice,
                     .pOwner = gl.GetCurrentContext(),
                     .size = {uint32_t(m_color.nWidth), uint32_t(m_color.nHeight)},
                     .eFormat = eFormat,
                     .eSharedFormat = eFormat == EFormat::R8G8B8A8_UNorm
                                          ? EFormat::R8G8B8A8_UNorm_sRGB
                                          : eFormat,
                     .depth = {.unWidth = uint32_t(m_depth.nWidth),
                               .unHeight = uint32_t(m_depth.nHeight),
                               .eFormat = GetDepthFormat(m_depth.nFormat)}};
}

/// Without a size or format if the name is no such object.
CSubmittedGLTexture::Surface_t CSubmittedGLTexture::Inspect(GLenum eTarget,
                                                            const void* pHandle) const {
    // The pointer's value is itself the OpenGL name, so it is not dereferenced.
    Surface_t surface{eTarget, GLuint(reinterpret_cast<uintptr_t>(pHandle))};
    const bool bRenderBuffer = eTarget == GL_RENDERBUFFER;
    // Asked before binding, since binding an unused texture name can create an object of that
    // name.
    if (!(bRenderBuffer ? m_gl.glIsRenderbuffer : m_gl.glIsTexture)(surface.unName))
        return surface;
    const CGLBinding binding(m_gl, eTarget, surface.unName);
    // A texture that belongs to another target refuses the bind and the previous one stays bound,
    // so the queries below would describe the wrong texture.
    if (binding.GetBound() != surface.unName)
        return surface;

    if (bRenderBuffer) {
        m_gl.glGetRenderbufferParameteriv(eTarget, GL_RENDERBUFFER_WIDTH, &surface.nWidth);
        m_gl.glGetRenderbufferParameteriv(eTarget, GL_RENDERBUFFER_HEIGHT, &surface.nHeight);
        m_gl.glGetRenderbufferParameteriv(eTarget, GL_RENDERBUFFER_INTERNAL_FORMAT,
                                          &surface.nFormat);
    } else {
        m_gl.glGetTexLevelParameteriv(eTarget, 0, GL_TEXTURE_WIDTH, &surface.nWidth);
        m_gl.glGetTexLevelParameteriv(eTarget, 0, GL_TEXTURE_HEIGHT, &surface.nHeight);
        // For an array this is the number of layers, for a plain 2D texture 1. A render buffer
        // keeps the default of 1.
        m_gl.glGetTexLevelParameteriv(eTarget, 0, GL_TEXTURE_DEPTH, &surface.nLayers);
        m_gl.glGetTexLevelParameteriv(eTarget, 0, GL_TEXTURE_INTERNAL_FORMAT, &surface.nFormat);
    }
    return surface;
}

/// Nothing says what kind of object the depth name is: a render buffer if one fits, else a texture.
CSubmittedGLTexture::Surface_t CSubmittedGLTexture::InspectDepth(GLenum eTextureTarget) const {
    if (const void* pHandle = GetDepthHandle()) {
        // Textures and render buffers are numbered apart, so both may have a name 5. The format
        // decides: a colour render buffer 5 is passed over, and a texture 5 of GL_DEPTH24_STENCIL8
        // is taken.
        for (const GLenum eTarget : {GLenum{GL_RENDERBUFFER}, eTextureTarget}) {
            const Surface_t surface = Inspect(eTarget, pHandle);
            if (GetDepthFormat(surface.nFormat) != EFormat::Unknown)
                return surface;
        }
    }
    return {};
}

std::string CSubmittedGLTexture::GetName() const {
    return FormatString("OpenGL, %d %u", m_params.nEye, m_color.unName);
}

EPrepareResult CSubmittedGLTexture::PrepareDevice() {
    // An opaque descriptor can be imported only on the device that exported it, so a mismatch has
    // to be found before textures are made.
    return m_gl.IsOnAdapter(m_description.pDevice->GetAdapter()) ? EPrepareResult::Done
                                                                 : EPrepareResult::WrongAdapter;
}

bool CSubmittedGLTexture::Import(SharedTextureData_t& element) {
    // Seen as sRGB only if the source is, the values pass unchanged whatever the context converts.
    auto pObjects = std::make_unique<Objects_t>(m_gl);
    // A byte of 128 thus arrives as 128, where an sRGB destination with GL_FRAMEBUFFER_SRGB
    // enabled could turn it into 188.
    pObjects->pColor = CImportedGLTexture::Create(m_gl, *element.pColor,
                                                  m_description.eFormat == EFormat::R8G8B8A8_UNorm);
    if (!pObjects->pColor) {
        LogWithLevel(LogLevel_Error, "Failed to setup GL interop for color texture\n");
        return false;
    }
    // Depth is optional: if its import fails, the element drops it and the colour is still shared.
    // Without colour, pImport stays unset and the import fails.
    if (element.pDepth && !(pObjects->pDepth = CImportedGLTexture::Create(m_gl, *element.pDepth))) {
        LogWithLevel(LogLevel_Error, "Failed to setup GL interop for depth texture\n");
        element.DropDepth();
    }
    m_gl.glGenFramebuffers(pObjects->framebuffers.size(), pObjects->framebuffers.data());
    element.pImport = std::move(pObjects);
    return true;
}

bool CSubmittedGLTexture::IsImportAlive(const SharedTextureData_t& element) const {
    // No import, or one of another kind, counts as dead. pColor needs no check of its own, as
    // Import stores the objects only once it exists.
    const auto* pObjects = dynamic_cast<const Objects_t*>(element.pImport.get());
    return pObjects && pObjects->pColor->IsUsable();
}

void CSubmittedGLTexture::Attach(GLenum eFramebuffer, GLenum eAttachment, GLenum eTarget,
                                 GLuint unName, uint32_t unLayer) const {
    // Name 0 with GL_RENDERBUFFER empties the attachment, whether a texture or a render buffer was
    // there. The layer matters only for arrays.
    if (eTarget == GL_RENDERBUFFER)
        m_gl.glFramebufferRenderbuffer(eFramebuffer, eAttachment, eTarget, unName);
    else if (eTarget == GL_TEXTURE_2D)
        m_gl.glFramebufferTexture2D(eFramebuffer, eAttachment, eTarget, unName, 0);
    else
        m_gl.glFramebufferTextureLayer(eFramebuffer, eAttachment, unName, 0, unLayer);
}

/// The source is attached for this blit alone: the next frame's may be another, or be deleted.
bool CSubmittedGLTexture::Blit(GLenum eAttachment, const Surface_t& source,
                               uint32_t unLayer) const {
    Attach(GL_READ_FRAMEBUFFER, eAttachment, source.eTarget, source.unName, unLayer);
    const bool bComplete =
        m_gl.glCheckFramebufferStatus(GL_READ_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    // The rectangles are equal, so nothing is scaled or flipped. GL_NEAREST is the only filter
    // that a depth blit accepts.
    if (bComplete)
        m_gl.glBlitFramebuffer(
            0, 0, source.nWidth, source.nHeight, 0, 0, source.nWidth, source.nHeight,
            eAttachment == GL_DEPTH_ATTACHMENT ? GL_DEPTH_BUFFER_BIT : GL_COLOR_BUFFER_BIT,
            GL_NEAREST);
    Attach(GL_READ_FRAMEBUFFER, eAttachment, GL_RENDERBUFFER, 0, 0);
    return bComplete;
}

EPrepareResult CSubmittedGLTexture::CopyTo(SharedTextureData_t& target) {
    // The cast relies on ProvideSet, which passes on a set only if it was just imported by this
    // class or has passed IsImportAlive.
    const Objects_t& objects = static_cast<const Objects_t&>(*target.pImport);
    const uint32_t unLayer =
        m_color.eTarget == GL_TEXTURE_2D_ARRAY ? GetSourceSlice(m_color.nLayers) : 0;
    if (unLayer >= uint32_t(m_color.nLayers))
        return EPrepareResult::Unsupported;

    const CBlitState state(m_gl, objects.framebuffers);
    const auto copy = [&](GLenum eAttachment, const Surface_t& from, const CImportedGLTexture& to) {
        Attach(GL_DRAW_FRAMEBUFFER, eAttachment, to.GetTarget(), to.GetName(),
               target.GetSlice(m_params.nEye));
        // A depth with fewer layers than the colour gives its last one: for colour layer 1 and a
        // depth of one layer, min(1, 0) is 0.
        const bool bCopied = Blit(eAttachment, from, std::min<uint32_t>(unLayer, from.nLayers - 1));
        // Colour and depth may differ in size, and a framebuffer has that of its smallest part.
        Attach(GL_DRAW_FRAMEBUFFER, eAttachment, GL_RENDERBUFFER, 0, 0);
        return bCopied;
    };
    // Colour goes first and alone decides the result; a depth blit that is refused does not fail
    // the submission.
    if (!copy(GL_COLOR_ATTACHMENT0, m_color, *objects.pColor))
        return EPrepareResult::Unsupported;
    if (objects.pDepth)
        copy(GL_DEPTH_ATTACHMENT, m_depth, *objects.pDepth);

    // OpenGL shares no fence with Vulkan here, so the copies must be done before they are
    // announced.
    if (m_params.nEye < 0 || m_params.bBothEyes)
        m_gl.glFinish();
    return EPrepareResult::Done;
}
