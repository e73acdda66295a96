/*
 * Checks that the controller's OpenGL context belongs to the same share group as Qt's global one,
 * first by comparing the groups and then by making a texture in one context and finding it in
 * another.
 */
#include "statuspanel/runtime/statuspanelapp.h"
#include "statuspanel/runtime/vrcontroller.h"
#include "support/gpu/virtualdesktop.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>

#include <gtest/gtest.h>

namespace {

using namespace support;

class StatusPanelDesktop : public StatusPanelSystem {};

TEST_F(StatusPanelDesktop, TheSharedOpenGLContextSharesWithTheApplicationsOthers) {
    const CVirtualDesktop desktop(*this);
    // Platform and attribute have to be set before Application() creates the application, which
    // reads both and makes the global share context then.
    SetVariable("QT_QPA_PLATFORM", "xcb");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    Application();

    CQVRController* pController = CQVRController::Instance();
    QOpenGLContext* pContext = pController->GetOpenGLContext();
    ASSERT_NE(pContext, nullptr);
    EXPECT_EQ(pController->GetOpenGLContext(), pContext);
    ASSERT_NE(QOpenGLContext::globalShareContext(), nullptr);
    EXPECT_EQ(pContext->shareGroup(), QOpenGLContext::globalShareContext()->shareGroup());

    // A texture made in it is one that another context of the group can use.
    QOffscreenSurface surface;
    surface.create();
    ASSERT_TRUE(pContext->makeCurrent(&surface));
    GLuint unTexture = 0;
    pContext->functions()->glGenTextures(1, &unTexture);
    // glGenTextures only reserves a name. It becomes a texture at the first bind, and without that
    // glIsTexture would give false.
    pContext->functions()->glBindTexture(GL_TEXTURE_2D, unTexture);
    pContext->doneCurrent();
    QOpenGLContext other;
    other.setShareContext(QOpenGLContext::globalShareContext());
    ASSERT_TRUE(other.create());
    ASSERT_TRUE(other.makeCurrent(&surface));
    EXPECT_TRUE(other.functions()->glIsTexture(unTexture));
    other.doneCurrent();
}

} // namespace
