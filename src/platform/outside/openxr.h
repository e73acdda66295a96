/*
 * Supplements the OpenXR headers with the records, constants and function pointer types of the
 * loader negotiation, of core 1.1 and of several extensions. With prototypes switched off,
 * functions appear here as PFN types, so code reaches them through pointers. Two kinds of record
 * live side by side: negotiation records open with a structType, a version and a size, while API
 * structures open with an XrStructureType and a next pointer for chaining. Most API structures are
 * tied at compile time to their type value through k_eXrStructureType, so templates can fill in or
 * check the type field. A structure has to be complete and registered before code asks for its
 * value.
 */
#pragma once

// OpenXR as the runtime needs it: the installed 1.0.20 headers, and what is newer than they are.

#define XR_NO_PROTOTYPES
#include <openxr/openxr.h>
#include <openxr/openxr_reflection.h>

/// What the `type` of such a structure must be.
template <class Structure>
inline constexpr XrStructureType k_eXrStructureType = Structure::k_eHasNoType;

// Specialises the variable template for one structure. For example,
// XR_STRUCTURE_TYPE_OF(XrSpaceLocations, XR_TYPE_SPACE_LOCATIONS) makes
// k_eXrStructureType<XrSpaceLocations> equal 1000471001. The primary template reads a member that
// OpenXR structures do not have, so asking for an unregistered structure stops the build instead
// of yielding a wrong value. The macro supplies its own semicolon, so uses of it take none, and it
// must stand at namespace scope.
#define XR_STRUCTURE_TYPE_OF(Structure, value)                                                     \
    template <>                                                                                    \
    inline constexpr XrStructureType k_eXrStructureType<Structure> = value;
// The reflection header's list calls the macro once per structure with the pair (structure, type
// value), which is why the macro takes exactly these two parameters. A structure that this list
// already covers must not be registered again below, because a second specialisation is a
// redefinition error.
XR_LIST_STRUCTURE_TYPES_CORE(XR_STRUCTURE_TYPE_OF)

// XR_LOADER_VERSION_1_0

inline constexpr uint32_t XR_CURRENT_LOADER_RUNTIME_VERSION = 1;
// Goes into structVersion of XrNegotiateLoaderInfo; the next constant does the same for
// XrNegotiateRuntimeRequest. They version the record layouts, separately from the interface
// version that the two sides agree on.
inline constexpr uint32_t XR_LOADER_INFO_STRUCT_VERSION = 1;
inline constexpr uint32_t XR_RUNTIME_INFO_STRUCT_VERSION = 1;

// Tags for the first field of the negotiation records. They are a numbering of their own,
// unrelated to XrStructureType, so these records stay out of k_eXrStructureType. The fixed 32-bit
// base keeps the field at four bytes, as the binary interface with the loader requires.
enum XrLoaderInterfaceStructs : int32_t {
    XR_LOADER_INTERFACE_STRUCT_LOADER_INFO = 1,
    XR_LOADER_INTERFACE_STRUCT_API_LAYER_REQUEST = 2,
    XR_LOADER_INTERFACE_STRUCT_RUNTIME_REQUEST = 3,
    XR_LOADER_INTERFACE_STRUCT_API_LAYER_CREATE_INFO = 4,
    XR_LOADER_INTERFACE_STRUCT_API_LAYER_NEXT_INFO = 5,
};

// What the loader offers. The receiver checks structType, structVersion and structSize before it
// reads further, since they tell whether both sides mean the same layout. With 64-bit pointers the
// size is 4 + 4 + 8 + 4 + 4 + 8 + 8 = 40 bytes.
struct XrNegotiateLoaderInfo {
    XrLoaderInterfaceStructs structType;
    uint32_t structVersion;
    size_t structSize;
    // Both ends of the range are inclusive; the version answered in the request has to lie within
    // it.
    uint32_t minInterfaceVersion;
    uint32_t maxInterfaceVersion;
    // An XrVersion packs major into the top 16 bits, minor into the next 16 and patch into the low
    // 32, so 1.0.20 is 1 << 48 | 20. Plain integer comparison therefore orders versions correctly.
    XrVersion minApiVersion;
    XrVersion maxApiVersion;
};

// The runtime's answer, in memory that the loader provides. The loader sets the three header
// fields and the runtime fills in the rest after checking them.
struct XrNegotiateRuntimeRequest {
    XrLoaderInterfaceStructs structType;
    uint32_t structVersion;
    size_t structSize;
    // Four bytes of padding follow on 64-bit targets, because XrVersion is aligned to eight; the
    // record is 40 bytes there.
    uint32_t runtimeInterfaceVersion;
    XrVersion runtimeApiVersion;
    // The one entry point handed over; the loader looks up the runtime's other functions by name
    // through it.
    PFN_xrGetInstanceProcAddr getInstanceProcAddr;
};

using PFN_xrNegotiateLoaderRuntimeInterface = XrResult (*)(
    const XrNegotiateLoaderInfo* loaderInfo, XrNegotiateRuntimeRequest* runtimeRequest);

// What the loader and an API layer exchange.

inline constexpr uint32_t XR_CURRENT_LOADER_API_LAYER_VERSION = 1;
inline constexpr uint32_t XR_API_LAYER_INFO_STRUCT_VERSION = 1;
// Size of an inline array, part of the layout of XrApiLayerCreateInfo. As a C string the path has
// at most 511 characters before its terminator.
inline constexpr size_t XR_API_LAYER_MAX_SETTINGS_PATH_SIZE = 512;

// Declared ahead because the types form a circle: the create function takes this record, the
// record points to XrApiLayerNextInfo, and that one holds a create function again.
struct XrApiLayerCreateInfo;
using PFN_xrCreateApiLayerInstance = XrResult (*)(const XrInstanceCreateInfo* info,
                                                  const XrApiLayerCreateInfo* apiLayerInfo,
                                                  XrInstance* instance);

// An API layer's counterpart of XrNegotiateRuntimeRequest. It has one pointer more, since a layer
// takes part in instance creation and must pass the call down the chain.
struct XrNegotiateApiLayerRequest {
    XrLoaderInterfaceStructs structType;
    uint32_t structVersion;
    size_t structSize;
    uint32_t layerInterfaceVersion;
    XrVersion layerApiVersion;
    PFN_xrGetInstanceProcAddr getInstanceProcAddr;
    PFN_xrCreateApiLayerInstance createApiLayerInstance;
};

/// The next layer, or the runtime, in the chain.
struct XrApiLayerNextInfo {
    XrLoaderInterfaceStructs structType;
    uint32_t structVersion;
    size_t structSize;
    // Name of the layer that this entry is meant for, so a layer can check that it was handed its
    // own entry. The array is stored inline and shifts the fields behind it if its size changes.
    char layerName[XR_MAX_API_LAYER_NAME_SIZE];
    // Where this layer sends the calls it does not answer itself, and where it looks up the
    // functions below it.
    PFN_xrGetInstanceProcAddr nextGetInstanceProcAddr;
    // A layer calls this to create the instance below it, passing create info whose nextInfo has
    // been moved on to this entry's next. Without that step the following layer would see the
    // wrong entry.
    PFN_xrCreateApiLayerInstance nextCreateApiLayerInstance;
    XrApiLayerNextInfo* next;
};

// Travels down the layer chain during instance creation, with nextInfo pointing at the entry of
// the layer being called.
struct XrApiLayerCreateInfo {
    XrLoaderInterfaceStructs structType;
    uint32_t structVersion;
    size_t structSize;
    // Opaque to layers, which hand it on unchanged.
    void* loaderInstance;
    char settings_file_location[XR_API_LAYER_MAX_SETTINGS_PATH_SIZE];
    XrApiLayerNextInfo* nextInfo;
};

// XR_VERSION_1_1

inline constexpr uint32_t XR_UUID_SIZE = 16;
// The installed enum has no enumerators for these, so the numbers are cast to its type and remain
// usable as constants. Extension values follow 1000000000 + (extension number - 1) * 1000 +
// offset: 1000471001 belongs to extension 472, offset 1.
inline constexpr auto XR_TYPE_SPACES_LOCATE_INFO = XrStructureType(1000471000);
inline constexpr auto XR_TYPE_SPACE_LOCATIONS = XrStructureType(1000471001);
inline constexpr auto XR_TYPE_SPACE_VELOCITIES = XrStructureType(1000471002);
inline constexpr auto XR_REFERENCE_SPACE_TYPE_LOCAL_FLOOR = XrReferenceSpaceType(1000426000);

// Raw bytes without a number's byte order, so two ids are equal when all 16 bytes match. XrUuidEXT
// is the same type.
struct XrUuid {
    uint8_t data[XR_UUID_SIZE];
};

// An array element, so it carries no type or next of its own. The flags say separately whether
// orientation and position are valid; a part whose flag is clear must not be used.
struct XrSpaceLocationData {
    XrSpaceLocationFlags locationFlags;
    XrPosef pose;
};

// As with locations, linear and angular velocity each have their own valid flag.
struct XrSpaceVelocityData {
    XrSpaceVelocityFlags velocityFlags;
    XrVector3f linearVelocity;
    XrVector3f angularVelocity;
};

// Locates many spaces against one base space at one time in a single call.
struct XrSpacesLocateInfo {
    XrStructureType type;
    // Input structures mostly have a const next and output structures a mutable one, since the
    // runtime writes into what is chained to an output.
    const void* next;
    XrSpace baseSpace;
    XrTime time;
    uint32_t spaceCount;
    const XrSpace* spaces;
};
XR_STRUCTURE_TYPE_OF(XrSpacesLocateInfo, XR_TYPE_SPACES_LOCATE_INFO)

struct XrSpaceLocations {
    // The caller owns the array and the runtime writes into it: locations[i] answers spaces[i] of
    // the request.
    XrStructureType type;
    void* next;
    // Must equal spaceCount of the request; it is not a capacity that the runtime adjusts.
    uint32_t locationCount;
    XrSpaceLocationData* locations;
};
XR_STRUCTURE_TYPE_OF(XrSpaceLocations, XR_TYPE_SPACE_LOCATIONS)

struct XrSpaceVelocities {
    // Optional output, chained to XrSpaceLocations::next when velocities are wanted too. Its
    // entries run parallel to the requested spaces, so the count must match here as well.
    XrStructureType type;
    void* next;
    uint32_t velocityCount;
    XrSpaceVelocityData* velocities;
};
XR_STRUCTURE_TYPE_OF(XrSpaceVelocities, XR_TYPE_SPACE_VELOCITIES)

using PFN_xrLocateSpaces = XrResult (*)(XrSession session, const XrSpacesLocateInfo* locateInfo,
                                        XrSpaceLocations* spaceLocations);

// XR_EXT_dpad_binding

inline constexpr auto XR_TYPE_INTERACTION_PROFILE_DPAD_BINDING_EXT = XrStructureType(1000078000);

// Chained to the suggested bindings of an interaction profile, to tune how a thumbstick or
// trackpad is read as a directional pad for one binding path within one action set.
struct XrInteractionProfileDpadBindingEXT {
    XrStructureType type;
    const void* next;
    XrPath binding;
    XrActionSet actionSet;
    float forceThreshold;
    // A release threshold below the press threshold gives hysteresis. With 0.5 to press and 0.4 to
    // release, a force wavering around 0.45 keeps the current state instead of flickering.
    float forceThresholdReleased;
    float centerRegion;
    // An angle in radians, like other OpenXR angles.
    float wedgeAngle;
    // When set, the direction chosen at the press is held until release, even if the thumb slides
    // into another region.
    XrBool32 isSticky;
    // Both haptic pointers may be null, for no feedback at that transition.
    const XrHapticBaseHeader* onHaptic;
    const XrHapticBaseHeader* offHaptic;
};
XR_STRUCTURE_TYPE_OF(XrInteractionProfileDpadBindingEXT,
                     XR_TYPE_INTERACTION_PROFILE_DPAD_BINDING_EXT)

// XR_KESTRUM_analog_threshold

inline constexpr auto XR_TYPE_INTERACTION_PROFILE_ANALOG_THRESHOLD_KESTRUM =
    XrStructureType(1000079000);

// Names its target by action and binding path together, so one path can carry different thresholds
// for different actions.
struct XrInteractionProfileAnalogThresholdKESTRUM {
    XrStructureType type;
    const void* next;
    XrAction action;
    XrPath binding;
    // Two separate values allow hysteresis: with 0.6 for on and 0.4 for off, a reading of 0.5
    // leaves the state as it was.
    float onThreshold;
    float offThreshold;
    const XrHapticBaseHeader* onHaptic;
    const XrHapticBaseHeader* offHaptic;
};
XR_STRUCTURE_TYPE_OF(XrInteractionProfileAnalogThresholdKESTRUM,
                     XR_TYPE_INTERACTION_PROFILE_ANALOG_THRESHOLD_KESTRUM)

// XR_META_foveation_eye_tracked

inline constexpr uint32_t XR_FOVEATION_CENTER_SIZE_META = 2;
inline constexpr auto XR_TYPE_FOVEATION_EYE_TRACKED_PROFILE_CREATE_INFO_META =
    XrStructureType(1000200000);
inline constexpr auto XR_TYPE_FOVEATION_EYE_TRACKED_STATE_META = XrStructureType(1000200001);
inline constexpr auto XR_TYPE_SYSTEM_FOVEATION_EYE_TRACKED_PROPERTIES_META =
    XrStructureType(1000200002);
using XrFoveationEyeTrackedProfileCreateFlagsMETA = XrFlags64;
using XrFoveationEyeTrackedStateFlagsMETA = XrFlags64;
// Tested against the flags of XrFoveationEyeTrackedStateMETA; while it is clear, the centres there
// carry no usable gaze.
inline constexpr XrFlags64 XR_FOVEATION_EYE_TRACKED_STATE_VALID_BIT_META = 1;

struct XrFoveationEyeTrackedProfileCreateInfoMETA {
    XrStructureType type;
    const void* next;
    XrFoveationEyeTrackedProfileCreateFlagsMETA flags;
};
XR_STRUCTURE_TYPE_OF(XrFoveationEyeTrackedProfileCreateInfoMETA,
                     XR_TYPE_FOVEATION_EYE_TRACKED_PROFILE_CREATE_INFO_META)

struct XrFoveationEyeTrackedStateMETA {
    XrStructureType type;
    void* next;
    // One centre per view, so the array fits a stereo pair.
    XrVector2f foveationCenter[XR_FOVEATION_CENTER_SIZE_META];
    XrFoveationEyeTrackedStateFlagsMETA flags;
};
XR_STRUCTURE_TYPE_OF(XrFoveationEyeTrackedStateMETA, XR_TYPE_FOVEATION_EYE_TRACKED_STATE_META)

struct XrSystemFoveationEyeTrackedPropertiesMETA {
    // Chained by the application to XrSystemProperties; the runtime then writes the answer into
    // it.
    XrStructureType type;
    void* next;
    XrBool32 supportsFoveationEyeTracked;
};
XR_STRUCTURE_TYPE_OF(XrSystemFoveationEyeTrackedPropertiesMETA,
                     XR_TYPE_SYSTEM_FOVEATION_EYE_TRACKED_PROPERTIES_META)

using PFN_xrGetFoveationEyeTrackedStateMETA =
    XrResult (*)(XrSession session, XrFoveationEyeTrackedStateMETA* foveationState);

// XR_META_vulkan_swapchain_create_info

inline constexpr auto XR_TYPE_VULKAN_SWAPCHAIN_CREATE_INFO_META = XrStructureType(1000227000);

// XR_META_performance_metrics

inline constexpr auto XR_TYPE_PERFORMANCE_METRICS_STATE_META = XrStructureType(1000232001);
inline constexpr auto XR_TYPE_PERFORMANCE_METRICS_COUNTER_META = XrStructureType(1000232002);
using XrPerformanceMetricsCounterFlagsMETA = XrFlags64;
// Bits to combine: a counter delivered as a float has 1 | 4 = 5, one delivered as an integer 1 | 2
// = 3.
inline constexpr XrFlags64 XR_PERFORMANCE_METRICS_COUNTER_ANY_VALUE_VALID_BIT_META = 1;
inline constexpr XrFlags64 XR_PERFORMANCE_METRICS_COUNTER_UINT_VALUE_VALID_BIT_META = 2;
inline constexpr XrFlags64 XR_PERFORMANCE_METRICS_COUNTER_FLOAT_VALUE_VALID_BIT_META = 4;

enum XrPerformanceMetricsCounterUnitMETA : int32_t {
    XR_PERFORMANCE_METRICS_COUNTER_UNIT_GENERIC_META = 0,
    XR_PERFORMANCE_METRICS_COUNTER_UNIT_PERCENTAGE_META = 1,
    XR_PERFORMANCE_METRICS_COUNTER_UNIT_MILLISECONDS_META = 2,
    XR_PERFORMANCE_METRICS_COUNTER_UNIT_BYTES_META = 3,
    XR_PERFORMANCE_METRICS_COUNTER_UNIT_HERTZ_META = 4,
};

// Serves both the set and the get function, as input in the first and output in the second.
struct XrPerformanceMetricsStateMETA {
    XrStructureType type;
    const void* next;
    XrBool32 enabled;
};
XR_STRUCTURE_TYPE_OF(XrPerformanceMetricsStateMETA, XR_TYPE_PERFORMANCE_METRICS_STATE_META)

struct XrPerformanceMetricsCounterMETA {
    XrStructureType type;
    const void* next;
    // To be read before the two values, because it tells which of them the runtime has filled in.
    XrPerformanceMetricsCounterFlagsMETA counterFlags;
    XrPerformanceMetricsCounterUnitMETA counterUnit;
    uint32_t uintValue;
    float floatValue;
};
XR_STRUCTURE_TYPE_OF(XrPerformanceMetricsCounterMETA, XR_TYPE_PERFORMANCE_METRICS_COUNTER_META)

using PFN_xrEnumeratePerformanceMetricsCounterPathsMETA =
    XrResult (*)(XrInstance instance, uint32_t counterPathCapacityInput,
                 uint32_t* counterPathCountOutput, XrPath* counterPaths);
using PFN_xrSetPerformanceMetricsStateMETA =
    XrResult (*)(XrSession session, const XrPerformanceMetricsStateMETA* state);
using PFN_xrGetPerformanceMetricsStateMETA = XrResult (*)(XrSession session,
                                                          XrPerformanceMetricsStateMETA* state);
using PFN_xrQueryPerformanceMetricsCounterMETA =
    XrResult (*)(XrSession session, XrPath counterPath, XrPerformanceMetricsCounterMETA* counter);

// XR_META_recommended_layer_resolution

inline constexpr auto XR_TYPE_RECOMMENDED_LAYER_RESOLUTION_META = XrStructureType(1000254000);
inline constexpr auto XR_TYPE_RECOMMENDED_LAYER_RESOLUTION_GET_INFO_META =
    XrStructureType(1000254001);

// Output of the query; the dimensions count only when isValid is true.
struct XrRecommendedLayerResolutionMETA {
    XrStructureType type;
    void* next;
    XrExtent2Di recommendedImageDimensions;
    XrBool32 isValid;
};
XR_STRUCTURE_TYPE_OF(XrRecommendedLayerResolutionMETA, XR_TYPE_RECOMMENDED_LAYER_RESOLUTION_META)

struct XrRecommendedLayerResolutionGetInfoMETA {
    XrStructureType type;
    const void* next;
    // Points to the common header of a concrete layer, whose type field tells which layer
    // structure really lies there.
    const XrCompositionLayerBaseHeader* layer;
    XrTime predictedDisplayTime;
};
XR_STRUCTURE_TYPE_OF(XrRecommendedLayerResolutionGetInfoMETA,
                     XR_TYPE_RECOMMENDED_LAYER_RESOLUTION_GET_INFO_META)

using PFN_xrGetRecommendedLayerResolutionMETA =
    XrResult (*)(XrSession session, const XrRecommendedLayerResolutionGetInfoMETA* info,
                 XrRecommendedLayerResolutionMETA* resolution);

// XR_EXT_uuid

inline constexpr uint32_t XR_UUID_SIZE_EXT = 16;
using XrUuidEXT = XrUuid;

// XR_EXT_render_model

inline constexpr uint32_t XR_NULL_RENDER_MODEL_ID_EXT = 0;
// Includes the terminator, so a node name has at most 63 characters.
inline constexpr uint32_t XR_MAX_RENDER_MODEL_ASSET_NODE_NAME_SIZE_EXT = 64;
inline constexpr auto XR_TYPE_RENDER_MODEL_CREATE_INFO_EXT = XrStructureType(1000300000);
inline constexpr auto XR_TYPE_RENDER_MODEL_PROPERTIES_GET_INFO_EXT = XrStructureType(1000300001);
inline constexpr auto XR_TYPE_RENDER_MODEL_PROPERTIES_EXT = XrStructureType(1000300002);
inline constexpr auto XR_TYPE_RENDER_MODEL_SPACE_CREATE_INFO_EXT = XrStructureType(1000300003);
inline constexpr auto XR_TYPE_RENDER_MODEL_STATE_GET_INFO_EXT = XrStructureType(1000300004);
inline constexpr auto XR_TYPE_RENDER_MODEL_STATE_EXT = XrStructureType(1000300005);
inline constexpr auto XR_TYPE_RENDER_MODEL_ASSET_CREATE_INFO_EXT = XrStructureType(1000300006);
inline constexpr auto XR_TYPE_RENDER_MODEL_ASSET_DATA_GET_INFO_EXT = XrStructureType(1000300007);
inline constexpr auto XR_TYPE_RENDER_MODEL_ASSET_DATA_EXT = XrStructureType(1000300008);
inline constexpr auto XR_TYPE_RENDER_MODEL_ASSET_PROPERTIES_GET_INFO_EXT =
    XrStructureType(1000300009);
inline constexpr auto XR_TYPE_RENDER_MODEL_ASSET_PROPERTIES_EXT = XrStructureType(1000300010);
// Error results are negative, built by the same numbering as the type values, so the usual test
// for a result below zero recognises them as failures.
inline constexpr auto XR_ERROR_RENDER_MODEL_ID_INVALID_EXT = XrResult(-1000300000);
inline constexpr auto XR_ERROR_RENDER_MODEL_ASSET_UNAVAILABLE_EXT = XrResult(-1000300001);
inline constexpr auto XR_ERROR_RENDER_MODEL_GLTF_EXTENSION_REQUIRED_EXT = XrResult(-1000300002);
using XrRenderModelIdEXT = uint64_t;
using XrRenderModelEXT = struct XrRenderModelEXT_T*;

// State of one animatable node. Its index in nodeStates is the index of the matching name in
// XrRenderModelAssetPropertiesEXT::nodeProperties, which is how a pose finds its node in the glTF
// asset.
struct XrRenderModelNodeStateEXT {
    XrPosef nodePose;
    XrBool32 isVisible;
};
using XrRenderModelAssetEXT = struct XrRenderModelAssetEXT_T*;

struct XrRenderModelAssetNodePropertiesEXT {
    char uniqueName[XR_MAX_RENDER_MODEL_ASSET_NODE_NAME_SIZE_EXT];
};

struct XrRenderModelCreateInfoEXT {
    XrStructureType type;
    const void* next;
    XrRenderModelIdEXT renderModelId;
    // The glTF extensions that the application can render. If the model needs one that is not
    // listed, creation fails with XR_ERROR_RENDER_MODEL_GLTF_EXTENSION_REQUIRED_EXT.
    uint32_t gltfExtensionCount;
    const char* const* gltfExtensions;
};
XR_STRUCTURE_TYPE_OF(XrRenderModelCreateInfoEXT, XR_TYPE_RENDER_MODEL_CREATE_INFO_EXT)

struct XrRenderModelPropertiesGetInfoEXT {
    // A record with nothing but type and next still has to be passed with its type set; it leaves
    // room for chained additions.
    XrStructureType type;
    const void* next;
};
XR_STRUCTURE_TYPE_OF(XrRenderModelPropertiesGetInfoEXT,
                     XR_TYPE_RENDER_MODEL_PROPERTIES_GET_INFO_EXT)

struct XrRenderModelPropertiesEXT {
    XrStructureType type;
    void* next;
    // Links a model to its asset: the value goes into XrRenderModelAssetCreateInfoEXT. An
    // application can also key its own store of loaded assets by it.
    XrUuidEXT cacheId;
    // Tells the caller how many elements to allocate for both nodeStates and nodeProperties.
    uint32_t animatableNodeCount;
};
XR_STRUCTURE_TYPE_OF(XrRenderModelPropertiesEXT, XR_TYPE_RENDER_MODEL_PROPERTIES_EXT)

struct XrRenderModelSpaceCreateInfoEXT {
    XrStructureType type;
    const void* next;
    XrRenderModelEXT renderModel;
};
XR_STRUCTURE_TYPE_OF(XrRenderModelSpaceCreateInfoEXT, XR_TYPE_RENDER_MODEL_SPACE_CREATE_INFO_EXT)

struct XrRenderModelStateGetInfoEXT {
    XrStructureType type;
    const void* next;
    XrTime displayTime;
};
XR_STRUCTURE_TYPE_OF(XrRenderModelStateGetInfoEXT, XR_TYPE_RENDER_MODEL_STATE_GET_INFO_EXT)

struct XrRenderModelStateEXT {
    XrStructureType type;
    void* next;
    // Set by the caller to the model's animatableNodeCount; the runtime fills the caller's array.
    uint32_t nodeStateCount;
    XrRenderModelNodeStateEXT* nodeStates;
};
XR_STRUCTURE_TYPE_OF(XrRenderModelStateEXT, XR_TYPE_RENDER_MODEL_STATE_EXT)

struct XrRenderModelAssetCreateInfoEXT {
    XrStructureType type;
    const void* next;
    XrUuidEXT cacheId;
};
XR_STRUCTURE_TYPE_OF(XrRenderModelAssetCreateInfoEXT, XR_TYPE_RENDER_MODEL_ASSET_CREATE_INFO_EXT)

struct XrRenderModelAssetDataGetInfoEXT {
    XrStructureType type;
    const void* next;
};
XR_STRUCTURE_TYPE_OF(XrRenderModelAssetDataGetInfoEXT, XR_TYPE_RENDER_MODEL_ASSET_DATA_GET_INFO_EXT)

struct XrRenderModelAssetDataEXT {
    XrStructureType type;
    void* next;
    // The two-call pattern: with capacity 0 the runtime only reports the size in
    // bufferCountOutput, say 5000; the caller then allocates 5000 bytes and calls again with that
    // capacity.
    uint32_t bufferCapacityInput;
    uint32_t bufferCountOutput;
    uint8_t* buffer;
};
XR_STRUCTURE_TYPE_OF(XrRenderModelAssetDataEXT, XR_TYPE_RENDER_MODEL_ASSET_DATA_EXT)

struct XrRenderModelAssetPropertiesGetInfoEXT {
    XrStructureType type;
    const void* next;
};
XR_STRUCTURE_TYPE_OF(XrRenderModelAssetPropertiesGetInfoEXT,
                     XR_TYPE_RENDER_MODEL_ASSET_PROPERTIES_GET_INFO_EXT)

struct XrRenderModelAssetPropertiesEXT {
    XrStructureType type;
    void* next;
    uint32_t nodePropertyCount;
    XrRenderModelAssetNodePropertiesEXT* nodeProperties;
};
XR_STRUCTURE_TYPE_OF(XrRenderModelAssetPropertiesEXT, XR_TYPE_RENDER_MODEL_ASSET_PROPERTIES_EXT)

using PFN_xrCreateRenderModelEXT = XrResult (*)(XrSession session,
                                                const XrRenderModelCreateInfoEXT* createInfo,
                                                XrRenderModelEXT* renderModel);
using PFN_xrDestroyRenderModelEXT = XrResult (*)(XrRenderModelEXT renderModel);
using PFN_xrGetRenderModelPropertiesEXT =
    XrResult (*)(XrRenderModelEXT renderModel, const XrRenderModelPropertiesGetInfoEXT* getInfo,
                 XrRenderModelPropertiesEXT* properties);
using PFN_xrCreateRenderModelSpaceEXT = XrResult (*)(
    XrSession session, const XrRenderModelSpaceCreateInfoEXT* createInfo, XrSpace* space);
using PFN_xrCreateRenderModelAssetEXT =
    XrResult (*)(XrSession session, const XrRenderModelAssetCreateInfoEXT* createInfo,
                 XrRenderModelAssetEXT* asset);
using PFN_xrDestroyRenderModelAssetEXT = XrResult (*)(XrRenderModelAssetEXT asset);
using PFN_xrGetRenderModelAssetDataEXT =
    XrResult (*)(XrRenderModelAssetEXT asset, const XrRenderModelAssetDataGetInfoEXT* getInfo,
                 XrRenderModelAssetDataEXT* buffer);
using PFN_xrGetRenderModelAssetPropertiesEXT =
    XrResult (*)(XrRenderModelAssetEXT asset, const XrRenderModelAssetPropertiesGetInfoEXT* getInfo,
                 XrRenderModelAssetPropertiesEXT* properties);
using PFN_xrGetRenderModelStateEXT = XrResult (*)(XrRenderModelEXT renderModel,
                                                  const XrRenderModelStateGetInfoEXT* getInfo,
                                                  XrRenderModelStateEXT* state);

// XR_EXT_interaction_render_model

inline constexpr auto XR_TYPE_INTERACTION_RENDER_MODEL_IDS_ENUMERATE_INFO_EXT =
    XrStructureType(1000301000);
inline constexpr auto XR_TYPE_INTERACTION_RENDER_MODEL_SUBACTION_PATH_INFO_EXT =
    XrStructureType(1000301001);
inline constexpr auto XR_TYPE_EVENT_DATA_INTERACTION_RENDER_MODELS_CHANGED_EXT =
    XrStructureType(1000301002);
inline constexpr auto XR_TYPE_INTERACTION_RENDER_MODEL_TOP_LEVEL_USER_PATH_GET_INFO_EXT =
    XrStructureType(1000301003);
inline constexpr auto XR_ERROR_NOT_INTERACTION_RENDER_MODEL_EXT = XrResult(-1000301000);

struct XrInteractionRenderModelIdsEnumerateInfoEXT {
    XrStructureType type;
    const void* next;
};
XR_STRUCTURE_TYPE_OF(XrInteractionRenderModelIdsEnumerateInfoEXT,
                     XR_TYPE_INTERACTION_RENDER_MODEL_IDS_ENUMERATE_INFO_EXT)

struct XrInteractionRenderModelSubactionPathInfoEXT {
    XrStructureType type;
    const void* next;
};
XR_STRUCTURE_TYPE_OF(XrInteractionRenderModelSubactionPathInfoEXT,
                     XR_TYPE_INTERACTION_RENDER_MODEL_SUBACTION_PATH_INFO_EXT)

struct XrInteractionRenderModelTopLevelUserPathGetInfoEXT {
    XrStructureType type;
    const void* next;
    // The candidate user paths, such as the two hands; the call answers with the one among them
    // that the model's pose follows.
    uint32_t topLevelUserPathCount;
    const XrPath* topLevelUserPaths;
};
XR_STRUCTURE_TYPE_OF(XrInteractionRenderModelTopLevelUserPathGetInfoEXT,
                     XR_TYPE_INTERACTION_RENDER_MODEL_TOP_LEVEL_USER_PATH_GET_INFO_EXT)

struct XrEventDataInteractionRenderModelsChangedEXT {
    // The event carries no ids. It only says that the set changed, so the receiver enumerates the
    // ids again.
    XrStructureType type;
    const void* next;
};
XR_STRUCTURE_TYPE_OF(XrEventDataInteractionRenderModelsChangedEXT,
                     XR_TYPE_EVENT_DATA_INTERACTION_RENDER_MODELS_CHANGED_EXT)

using PFN_xrEnumerateInteractionRenderModelIdsEXT =
    XrResult (*)(XrSession session, const XrInteractionRenderModelIdsEnumerateInfoEXT* getInfo,
                 uint32_t renderModelIdCapacityInput, uint32_t* renderModelIdCountOutput,
                 XrRenderModelIdEXT* renderModelIds);
using PFN_xrEnumerateRenderModelSubactionPathsEXT = XrResult (*)(
    XrRenderModelEXT renderModel, const XrInteractionRenderModelSubactionPathInfoEXT* info,
    uint32_t pathCapacityInput, uint32_t* pathCountOutput, XrPath* paths);
using PFN_xrGetRenderModelPoseTopLevelUserPathEXT = XrResult (*)(
    XrRenderModelEXT renderModel, const XrInteractionRenderModelTopLevelUserPathGetInfoEXT* info,
    XrPath* topLevelUserPath);

// XR_EXT_active_action_set_priority

inline constexpr auto XR_TYPE_ACTIVE_ACTION_SET_PRIORITIES_EXT = XrStructureType(1000373000);

struct XrActiveActionSetPriorityEXT {
    XrActionSet actionSet;
    // Stands in for the priority given when the action set was created, for the sync call that
    // this is chained to.
    uint32_t priorityOverride;
};

struct XrActiveActionSetPrioritiesEXT {
    XrStructureType type;
    const void* next;
    uint32_t actionSetPriorityCount;
    const XrActiveActionSetPriorityEXT* actionSetPriorities;
};
XR_STRUCTURE_TYPE_OF(XrActiveActionSetPrioritiesEXT, XR_TYPE_ACTIVE_ACTION_SET_PRIORITIES_EXT)

// XR_EXT_local_floor

inline constexpr auto XR_REFERENCE_SPACE_TYPE_LOCAL_FLOOR_EXT = XR_REFERENCE_SPACE_TYPE_LOCAL_FLOOR;

// XR_EXT_hand_tracking_data_source

inline constexpr auto XR_TYPE_HAND_TRACKING_DATA_SOURCE_INFO_EXT = XrStructureType(1000428000);
inline constexpr auto XR_TYPE_HAND_TRACKING_DATA_SOURCE_STATE_EXT = XrStructureType(1000428001);

// Values start at 1, so a zero-initialised field names no source.
enum XrHandTrackingDataSourceEXT : int32_t {
    XR_HAND_TRACKING_DATA_SOURCE_UNOBSTRUCTED_EXT = 1,
    XR_HAND_TRACKING_DATA_SOURCE_CONTROLLER_EXT = 2,
};

// Chained to the creation of a hand tracker to list the sources that the application accepts.
struct XrHandTrackingDataSourceInfoEXT {
    XrStructureType type;
    const void* next;
    uint32_t requestedDataSourceCount;
    XrHandTrackingDataSourceEXT* requestedDataSources;
};
XR_STRUCTURE_TYPE_OF(XrHandTrackingDataSourceInfoEXT, XR_TYPE_HAND_TRACKING_DATA_SOURCE_INFO_EXT)

struct XrHandTrackingDataSourceStateEXT {
    XrStructureType type;
    void* next;
    XrBool32 isActive;
    // Meaningful only while isActive is true.
    XrHandTrackingDataSourceEXT dataSource;
};
XR_STRUCTURE_TYPE_OF(XrHandTrackingDataSourceStateEXT, XR_TYPE_HAND_TRACKING_DATA_SOURCE_STATE_EXT)

// XR_EXT_user_presence

inline constexpr auto XR_TYPE_EVENT_DATA_USER_PRESENCE_CHANGED_EXT = XrStructureType(1000470000);
inline constexpr auto XR_TYPE_SYSTEM_USER_PRESENCE_PROPERTIES_EXT = XrStructureType(1000470001);

struct XrEventDataUserPresenceChangedEXT {
    XrStructureType type;
    const void* next;
    // Names the session concerned, since events of the whole instance arrive through one queue.
    XrSession session;
    XrBool32 isUserPresent;
};
XR_STRUCTURE_TYPE_OF(XrEventDataUserPresenceChangedEXT,
                     XR_TYPE_EVENT_DATA_USER_PRESENCE_CHANGED_EXT)

struct XrSystemUserPresencePropertiesEXT {
    XrStructureType type;
    void* next;
    XrBool32 supportsUserPresence;
};
XR_STRUCTURE_TYPE_OF(XrSystemUserPresencePropertiesEXT, XR_TYPE_SYSTEM_USER_PRESENCE_PROPERTIES_EXT)

// XR_KHR_locate_spaces

inline constexpr auto XR_TYPE_SPACES_LOCATE_INFO_KHR = XR_TYPE_SPACES_LOCATE_INFO;
// The extension's names are aliases of the core ones, so both spellings are one type with one
// registered type value, and registering the aliases again would be a redefinition.
inline constexpr auto XR_TYPE_SPACE_LOCATIONS_KHR = XR_TYPE_SPACE_LOCATIONS;
inline constexpr auto XR_TYPE_SPACE_VELOCITIES_KHR = XR_TYPE_SPACE_VELOCITIES;
using XrSpacesLocateInfoKHR = XrSpacesLocateInfo;
using XrSpaceLocationDataKHR = XrSpaceLocationData;
using XrSpaceLocationsKHR = XrSpaceLocations;
using XrSpaceVelocityDataKHR = XrSpaceVelocityData;
using XrSpaceVelocitiesKHR = XrSpaceVelocities;

using PFN_xrLocateSpacesKHR = PFN_xrLocateSpaces;

// XR_FB_space_warp

inline constexpr uint32_t XR_COMPOSITION_LAYER_SPACE_WARP_INFO_FRAME_SKIP_BIT_FB = 1;

// XR_EXT_frame_composition_report

inline constexpr auto XR_TYPE_FRAME_COMPOSITION_REPORT_EXT = XrStructureType(1000081000);

// Mixes 32-bit and 64-bit fields: padding follows type and reportId, which makes the record 88
// bytes on 64-bit targets. Reordering fields would break the layout shared with callers.
struct XrFrameCompositionReportEXT {
    XrStructureType type;
    void* next;
    uint32_t reportId;
    XrTime displayTime;
    int64_t presentationKind;
    // An XrDuration is a signed count of nanoseconds, so 2.5 ms is 2500000. The XrTime fields are
    // points in time on the runtime's clock and can be subtracted to give durations.
    XrDuration compositorCpuDuration;
    XrDuration compositorGpuDuration;
    XrTime presentTime;
    XrTime photonTime;
    int64_t reserved;
    XrBool32 motionSmoothing;
    uint32_t vsyncsSinceLastPresent;
};
XR_STRUCTURE_TYPE_OF(XrFrameCompositionReportEXT, XR_TYPE_FRAME_COMPOSITION_REPORT_EXT)

using PFN_xrGetFrameCompositionReportEXT = XrResult (*)(XrSession session, uint32_t frameId,
                                                        XrFrameCompositionReportEXT* report);

// XR_EXT_interaction_profile_battery_state_display

inline constexpr auto XR_TYPE_BATTERY_STATE_DISPLAY_EXT = XrStructureType(1000836000);
// Combined in stateFlags: 1 | 2 = 3 means a valid reading that is charging without the plugged-in
// bit.
inline constexpr XrFlags64 XR_BATTERY_STATE_DISPLAY_VALID_BIT_EXT = 1;
inline constexpr XrFlags64 XR_BATTERY_STATE_DISPLAY_CHARGING_BIT_EXT = 2;
inline constexpr XrFlags64 XR_BATTERY_STATE_DISPLAY_PLUGGED_IN_BIT_EXT = 4;

struct XrBatteryStateDisplayEXT {
    XrStructureType type;
    void* next;
    XrFlags64 stateFlags;
    // To be used only when the valid bit is set in stateFlags.
    float batteryLevel;
};
XR_STRUCTURE_TYPE_OF(XrBatteryStateDisplayEXT, XR_TYPE_BATTERY_STATE_DISPLAY_EXT)

// XR_KESTRUM_timing_utils

inline constexpr auto XR_TYPE_TIMING_UTILS_LABEL_INFO_KESTRUM = XrStructureType(1000082000);

struct XrTimingUtilsLabelInfoKESTRUM {
    XrStructureType type;
    const void* next;
    const char* labelName;
    // The begin function returns an id through its separate output parameter. The end function has
    // no such parameter, so this field is the way for an id to reach it.
    uint64_t labelId;
};

using PFN_xrBeginTimingUtilsLabelKESTRUM =
    XrResult (*)(const XrTimingUtilsLabelInfoKESTRUM* labelInfo, uint64_t* labelId);
using PFN_xrEndTimingUtilsLabelKESTRUM =
    XrResult (*)(const XrTimingUtilsLabelInfoKESTRUM* labelInfo);
using PFN_xrInsertTimingUtilsLabelKESTRUM = PFN_xrEndTimingUtilsLabelKESTRUM;
