#pragma once

#include "appcore/compositor/driverdirectclient.h"
#include "appcore/compositor/scenemixerclient.h"
#include "appcore/compositor/virtualdisplayclient.h"
#include "appcore/connection/appcore.h"
#include "appcore/core/clientidentity.h"
#include "appcore/core/scenesession.h"
#include "appcore/input/legacyinput.h"
#include "appcore/input/vrinputlatest.h"
#include "appcore/overlay/vrnotificationslatest.h"
#include "appcore/overlay/vroverlayinternallatest.h"
#include "appcore/overlay/vroverlayviewlatest.h"
#include "appcore/overlay/vrscreenshotslatest.h"
#include "appcore/overlay/vrtrackedcamera.h"
#include "appcore/services/collisionboundsfade.h"
#include "appcore/services/vrcamerapassthroughinternal.h"
#include "appcore/services/vrchaperoneclient.h"
#include "appcore/services/vrdebug.h"
#include "appcore/services/vrmailboxclient.h"
#include "appcore/services/vrquarnprivatelatest.h"
#include "appcore/services/vrsettingslatest.h"
#include "appcore/services/vrspatialanchorslatest.h"
#include "appcore/system/vrsystemlatest.h"
#include "vrcommon/applications/vrapplicationslatest.h"
#include "vrcommon/buffers/vrblockqueuemanager.h"
#include "vrcommon/buffers/vriobuffer.h"
#include "vrcommon/drivers/drivermanager.h"
#include "vrcommon/paths/pathmanagerclient.h"
#include "vrcommon/properties/propertymanager.h"
#include "vrcommon/registry/interfaceregistry.h"
#include "vrcommon/rendermodels/rendermodelmanager.h"
#include "vrcommon/resources/localizationmanager.h"
#include "vrcommon/resources/vrresources.h"
#include "vrcommon/sharedstate/compositorstate.h"
#include "vrcommon/sharedstate/systemlayerstate.h"
#include "vrcommon/sharedstate/webserverstate.h"

/// The objects behind the interfaces that the library hands out. They live as long as the library,
/// and are started again for each connection. From the start of Init to the end of Cleanup they
/// can also reach each other through the interface context.
///
/// A new one is a member here, a line in the constructor and a step in Start.
class CClientObjects {
public:
    /// Registers each interface under its version name.
    explicit CClientObjects(vr::IAppCoreInternal& root);

    /// Brings them up in order, once the connection stands.
    vr::EVRInitError Start(const ClientIdentity_t& identity);

    /// Also after a failed Start, and without one.
    void Stop();

    /// The start's result: the time-out error once a request has timed out, since a start that
    /// went on without the server's answers would end in a state that nobody asked for.
    vr::EVRInitError GiveUpIfServerSilent(vr::EVRInitError eError);

    /// Whether the server has a headset as its first device.
    bool HasHeadset() const;

private:
    vr::IAppCoreInternal& m_root;

public:
    CAppCore connection;
    CReadOnlySharedBlock<WebServerState_t> webServerState;
    CSharedBlock<CompositorSharedState_t> compositorState;
    CSharedBlock<SystemLayerSharedState_t> systemLayerState;
    CSharedBlock<VRMessageOverlayState_t> messageOverlayState;

    CVRMailboxClient mailboxes{connection};
    vr::CVRSettingsLatest settings;
    CDriverManager driverManager;
    CVRResourcesLatest resources;
    CLocalizationManager localization;
    CClientPropertyManager properties;
    CPathManager_Client paths;
    CRenderModelManager renderModels;
    CVRIOBuffer ioBuffers{properties};
    CVRBlockQueueManager blockQueues{properties, paths, nullptr};
    CVRDebug debug{connection};
    CVRChaperoneClient chaperone;
    CVRSpatialAnchorsLatest anchors{properties, driverManager, chaperone};
    vr::CVRQuarnPrivateLatest quarnPrivate{connection};
    vr::CVRSystemLatest system;
    CCollisionBoundsFade boundsFade{
        {system, chaperone.GetSetup(), chaperone, settings, systemLayerState, properties}};
    vr::CVRApplicationsLatest applications;
    vr::CVRInputLatest input;
    CLegacyInput legacyInput{input.GetServices(), input.GetApplicationInput()};
    CSceneMixerClient sceneMixer;
    vr::CVROverlayLatest overlays;
    vr::CVROverlayInternalLatest overlaysInternal{overlays};
    vr::CVROverlayViewLatest overlayViews{overlays.GetServices()};
    vr::CVRNotificationsLatest notifications{overlays.GetServices()};
    vr::CVRScreenshotsLatest screenshots{sceneMixer.GetConnection().GetPipe()};
    vr::CVRCameraPassthroughInternal cameraPassthrough;
    vr::CVRTrackedCamera trackedCamera{
        {m_root, connection, sceneMixer.GetConnection().GetPipe(), sceneMixer.GetSharedTextures()}};

    CSceneSessionFavour sceneSession;

    /// Each exists while the library runs with a headset whose driver has that component.
    std::optional<CVirtualDisplayClient> virtualDisplay;
    std::optional<CDriverDirectInternalClient> driverDirect;

private:
    vr::EVRInitError StartSharedState();
    vr::EVRInitError StartResources();
    vr::EVRInitError StartServices();
    vr::EVRInitError StartDisplayClients(vr::EVRApplicationType eType);

    std::optional<GenericInterfaceRegistration> m_virtualDisplayRegistration;
    std::optional<GenericInterfaceRegistration> m_driverDirectRegistration;
};

/// This process's application key; empty while it has none.
std::string GetOwnAppKey();
