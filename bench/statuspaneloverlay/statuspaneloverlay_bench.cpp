#include "statuspanel/overlay/headsetwarning.h"
#include "statuspanel/runtime/vrcontroller.h"
#include "support/figure.h"
#include "support/gpu/virtualdesktop.h"
#include "tandril/tandril_api.h"

#include <QApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QOpenGLPaintDevice>
#include <QPainter>

#include <memory>
#include <stdexcept>

namespace {

constexpr int k_nUpdates = 20;

/// What the bare machine needs to paint a picture of that size into an OpenGL texture and have it
/// finished: a framebuffer cleared and filled by a painter.
class CBarePaint {
public:
    CBarePaint(QOpenGLContext& context, QSize size)
        : m_context(context), m_framebuffer((MakeCurrent(), size)) {}

    void Paint() {
        MakeCurrent();
        m_framebuffer.bind();
        m_context.functions()->glClearColor(0, 0, 0, 0);
        m_context.functions()->glClear(GL_COLOR_BUFFER_BIT);
        {
            QOpenGLPaintDevice device(m_framebuffer.size());
            QPainter painter(&device);
            painter.fillRect(QRect(QPoint(0, 0), m_framebuffer.size() / 2), Qt::darkGreen);
        }
        m_framebuffer.release();
        m_context.functions()->glFinish();
    }

private:
    void MakeCurrent() {
        if (!m_surface.isValid())
            m_surface.create();
        if (!m_context.makeCurrent(&m_surface))
            throw std::runtime_error("The shared OpenGL context cannot be made current");
    }

    QOpenGLContext& m_context;
    QOffscreenSurface m_surface;
    QOpenGLFramebufferObject m_framebuffer;
};

} // namespace

// One refresh of the headset warning, as the status app's 110 ms timer makes it: the graph and
// the summary, and the overlay's picture drawn and handed to the compositor.
BENCH_FIGURE(statuspanel_perf_graph_overlay_update, 10) {
    const support::CVirtualDesktop desktop(folders);
    folders.SetVariable("QT_QPA_PLATFORM", "xcb");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    int nArgc = 1;
    char rchProgram[] = "statuspanel";
    char* rgpchArgv[] = {rchProgram, nullptr};
    QApplication application(nArgc, rgpchArgv);

    CQVRController* pController = CQVRController::Instance();
    if (!pController->Start({"statuspanel", "-nomaster"}) || !pController->GetSharedGLContext())
        throw std::runtime_error("The system did not start");
    vr::VRSettings()->SetBool("perfcheck", "perfGraphInHMD", true);
    auto pWarning = std::make_unique<CQStatusPanelHeadsetWarning>();
    if (!pWarning->Update())
        throw std::runtime_error("The headset warning did not come on");
    CBarePaint bare(*pController->GetSharedGLContext(), pWarning->size());

    const bench::Measurement_t measurement = bench::CompareTimes(
        [&] {
            for (int i = 0; i < k_nUpdates; ++i) {
                pWarning->Update();
                QCoreApplication::processEvents();
            }
        },
        [&] {
            for (int i = 0; i < k_nUpdates; ++i)
                bare.Paint();
        },
        k_nUpdates);
    pWarning.reset();
    pController->Disconnect(true);
    return measurement;
}
