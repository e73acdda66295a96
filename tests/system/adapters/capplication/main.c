// A scene application in plain C, which knows the runtime by its function tables alone. It prints
// where the head is, and shows blue to the left eye and white to the right until its input ends.

#define GL_GLEXT_PROTOTYPES
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <poll.h>
#include <stdbool.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

// Connects to the runtime as a scene application, fetches two function tables by version name and
// makes its pose and frame calls through them. One plain-coloured OpenGL texture for each eye is
// made before the loop, which then waits for poses and submits the same two textures over and
// over. The first valid head pose is printed from the mixer's table and then from the system's, so
// that the output shows both. A failed Require ends the process with a line that begins with "no".
enum { Application_Scene = 1, Universe_Raw = 2, TextureType_OpenGL = 1, ColorSpace_Gamma = 1 };

// The runtime writes through pointers to this struct, so the order and size of its fields are part
// of the binary interface.
typedef struct {
    float rflTransform[3][4];
    float rflVelocity[3];
    float rflAngularVelocity[3];
    int32_t eTrackingResult;
    bool bPoseIsValid;
    bool bDeviceConnected;
} Pose_t;

typedef struct {
    void* pHandle;
    int32_t eType;
    int32_t eColorSpace;
} Texture_t;

typedef void (*UnusedSlot)(void);

/// The beginning of "FnTable:IVRSystem_011".
typedef struct {
    void (*GetRecommendedRenderTargetSize)(uint32_t* punWidth, uint32_t* punHeight);
    // Nine slots after the first entry put GetDeviceToAbsoluteTrackingPose at index 10; one slot
    // more or fewer would call another function.
    UnusedSlot display[9];
    void (*GetDeviceToAbsoluteTrackingPose)(int32_t eOrigin, float flSecondsFromNow, Pose_t* pPoses,
                                            uint32_t unCount);
} SystemTable_t;

/// The beginning of "FnTable:ISceneMixer_029".
typedef struct {
    void (*SelectPoseSpace)(int32_t eOrigin);
    UnusedSlot GetPoseSpace;
    int32_t (*WaitGetPoses)(Pose_t* pRenderPoses, uint32_t unRenderCount, Pose_t* pGamePoses,
                            uint32_t unGameCount);
    // These hold indices 3 to 5, so that Submit stands at index 6.
    UnusedSlot CopyLatestPoses, CopyLatestDevicePose, SubmitLayerTexture;
    int32_t (*Submit)(int32_t eEye, const Texture_t* pTexture, const void* pBounds, int32_t eFlags);
} SceneMixerTable_t;

uint32_t VR_InitInternal2(int32_t* peError, int32_t eType, const char* pchStartupInfo);
void* VR_GetGenericInterface(const char* pchVersion, int32_t* peError);
void VR_ShutdownInternal(void);

static void Require(bool bCondition, const char* pchWhat) {
    if (!bCondition) {
        printf("no %s\n", pchWhat);
        exit(EXIT_FAILURE);
    }
}

// The API is bound before the context is created, because EGL otherwise makes an OpenGL ES
// context. The context is current on the calling thread alone, so the textures must be made there
// too.
static void MakeGlContext(void) {
    const EGLDisplay display = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, NULL, NULL);
    Require(eglInitialize(display, NULL, NULL) && eglBindAPI(EGL_OPENGL_API), "EGL display");
    const EGLContext context = eglCreateContext(display, EGL_NO_CONFIG_KHR, NULL, NULL);
    Require(eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context), "EGL context");
}

static Texture_t MakeEye(const SystemTable_t* pSystem, uint8_t unRed, uint8_t unGreen,
                         uint8_t unBlue) {
    uint32_t unWidth = 0, unHeight = 0;
    pSystem->GetRecommendedRenderTargetSize(&unWidth, &unHeight);
    GLuint unName = 0;
    glCreateTextures(GL_TEXTURE_2D, 1, &unName);
    glTextureStorage2D(unName, 1, GL_RGBA8, unWidth, unHeight);
    glClearTexImage(unName, 0, GL_RGBA, GL_UNSIGNED_BYTE, (uint8_t[]){unRed, unGreen, unBlue, 255});
    // The handle field carries the texture's name as an integer, not an address.
    return (Texture_t){(void*)(uintptr_t)unName, TextureType_OpenGL, ColorSpace_Gamma};
}

static void PrintPosition(const char* pchName, const Pose_t* pPose) {
    printf("%s %.2f %.2f %.2f\n", pchName, pPose->rflTransform[0][3], pPose->rflTransform[1][3],
           pPose->rflTransform[2][3]);
    // Output to a pipe is buffered in full, so without the flush a reader would wait until the
    // process ends.
    fflush(stdout);
}

static bool HasInputEnded(void) {
    // A timeout of 0 returns at once. Waiting bytes end the loop as a closed pipe does, since poll
    // reports a hang-up unasked.
    return poll(&(struct pollfd){.fd = fileno(stdin), .events = POLLIN}, 1, 0) > 0;
}

int main(void) {
    int32_t eError = 0;
    VR_InitInternal2(&eError, Application_Scene, NULL);
    Require(eError == 0, "connection");
    const SystemTable_t* pSystem = VR_GetGenericInterface("FnTable:IVRSystem_011", NULL);
    const SceneMixerTable_t* pMixer = VR_GetGenericInterface("FnTable:ISceneMixer_029", NULL);
    Require(pSystem && pMixer, "function tables");

    MakeGlContext();
    const Texture_t eyes[] = {MakeEye(pSystem, 0, 0, 255), MakeEye(pSystem, 255, 255, 255)};
    pMixer->SelectPoseSpace(Universe_Raw);

    bool bPrinted = false;
    while (!HasInputEnded()) {
        Pose_t head;
        // The pose is uninitialised until the wait succeeds, so the result is tested first. A
        // frame without a valid pose submits nothing and goes back to the input check.
        if (pMixer->WaitGetPoses(&head, 1, NULL, 0) != 0 || !head.bPoseIsValid)
            continue;
        if (!bPrinted) {
            PrintPosition("frame", &head);
            pSystem->GetDeviceToAbsoluteTrackingPose(Universe_Raw, 0.01f, &head, 1);
            PrintPosition("system", &head);
            bPrinted = true;
        }
        for (int32_t nEye = 0; nEye < 2; ++nEye)
            pMixer->Submit(nEye, &eyes[nEye], NULL, 0);
    }
    VR_ShutdownInternal();
    return EXIT_SUCCESS;
}
