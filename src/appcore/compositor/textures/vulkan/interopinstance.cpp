/*
 * Creates a Vulkan instance with the extensions that the caller requires, and destroys it again.
 * Validation layers and error reports are added when an environment variable asks for them.
 * CreateInteropVulkanInstance collects layers and extensions, checks that the loader offers each
 * extension, and only then creates the instance. The constructor hooks up the report callback and
 * the destructor undoes both. Failures on the way are logged and give a null pointer.
 */
#include "appcore/compositor/textures/vulkan/interopinstance.h"

#include "vrcore/environment.h"
#include "vrcore/log.h"

#include <algorithm>
#include <optional>

// Looks the function up by name in m_instance, so it works only inside a member function and once
// m_instance is set.
#define VR_INSTANCE_FUNCTION(name)                                                                 \
    reinterpret_cast<PFN_##name>(vkGetInstanceProcAddr(m_instance, #name))

namespace {

// Matched as parts of a layer's name by IsValidationLayer. Listing one that is not installed does
// no harm, since only installed layers are compared.
constexpr std::string_view k_validationLayers[] = {
    "VK_LAYER_GOOGLE_threading",       "VK_LAYER_LUNARG_parameter_validation",
    "VK_LAYER_LUNARG_object_tracker",  "VK_LAYER_LUNARG_image",
    "VK_LAYER_LUNARG_core_validation", "VK_LAYER_LUNARG_swapchain",
    "VK_LAYER_KHRONOS_validation",
};

struct ReportKind_t {
    VkDebugReportFlagsEXT eFlag;
    const char* pchName;
    ELogLevel eLevel;
};
constexpr ReportKind_t k_reportKinds[] = {
    {VK_DEBUG_REPORT_INFORMATION_BIT_EXT, "INFO", LogLevel_Info},
    {VK_DEBUG_REPORT_WARNING_BIT_EXT, "WARNING", LogLevel_Warning},
    {VK_DEBUG_REPORT_PERFORMANCE_WARNING_BIT_EXT, "PERF", LogLevel_Detail},
    {VK_DEBUG_REPORT_ERROR_BIT_EXT, "ERROR", LogLevel_Error},
    {VK_DEBUG_REPORT_DEBUG_BIT_EXT, "DEBUG", LogLevel_Detail},
};

/// It is registered for errors alone; a message of any other single kind would be logged at its
/// own level, and one of no known kind not at all.
VkBool32 VulkanDebugReportCallback(VkDebugReportFlagsEXT eFlags, VkDebugReportObjectTypeEXT,
                                   uint64_t, size_t unLocation, int32_t nCode, const char* pchLayer,
                                   const char* pchMessage, void*) {
    // The whole flag value is compared, not single bits, so a combination of two kinds finds no
    // entry.
    const auto kind = std::ranges::find(k_reportKinds, eFlags, &ReportKind_t::eFlag);
    if (kind != std::end(k_reportKinds))
        LogWithLevel(kind->eLevel, "VK %s %s %zu:%d: %s\n", kind->pchName, pchLayer, unLocation,
                     nCode, pchMessage);
    // False lets the Vulkan call that caused the message carry on; true would ask the layer to
    // abort it.
    return VK_FALSE;
}

/// What the loader offers; nothing, and a log line, when it cannot say.
std::optional<std::vector<VkExtensionProperties>> ListInstanceExtensions() {
    uint32_t unCount = 0;
    std::vector<VkExtensionProperties> extensions;
    // The first call asks for the count alone, the second fills the array. If the list has grown
    // in between, the second returns VK_INCOMPLETE, which counts as a failure here.
    VkResult eResult = vkEnumerateInstanceExtensionProperties(nullptr, &unCount, nullptr);
    if (eResult == VK_SUCCESS) {
        extensions.resize(unCount);
        eResult = vkEnumerateInstanceExtensionProperties(nullptr, &unCount, extensions.data());
    }
    if (eResult != VK_SUCCESS) {
        LogInfo("vkEnumerateInstanceExtensionProperties failed with error %d\n", eResult);
        return std::nullopt;
    }
    // The second call may have written fewer entries than the first announced, and the empty ones
    // at the end are cut off.
    extensions.resize(unCount);
    return extensions;
}

bool Offers(const std::vector<VkExtensionProperties>& offered, const std::string& sName) {
    return std::ranges::any_of(offered, [&](const VkExtensionProperties& extension) {
        return sName == extension.extensionName;
    });
}

/// All that are installed; none unless validation is asked for.
std::optional<std::vector<VkLayerProperties>> ListLayers() {
    uint32_t unCount = 0;
    // If the count cannot be had, validation is left out and the instance is still made. An error
    // while reading the layers, below, gives nullopt instead and stops the creation.
    if (std::atoi(GetEnvironmentVariableAsString("LUMETRA_VKVALIDATION").c_str()) != 1 ||
        vkEnumerateInstanceLayerProperties(&unCount, nullptr) != VK_SUCCESS || unCount == 0)
        return std::vector<VkLayerProperties>();

    std::vector<VkLayerProperties> layers(unCount);
    // VK_SUCCESS is 0, so any other result, VK_INCOMPLETE included, ends up here.
    if (const VkResult eResult = vkEnumerateInstanceLayerProperties(&unCount, layers.data())) {
        LogInfo("Error vkEnumerateInstanceLayerProperties in %d\n", eResult);
        return std::nullopt;
    }
    layers.resize(unCount);
    return layers;
}

// A longer name that contains a known one matches as well.
bool IsValidationLayer(std::string_view svLayer) {
    return std::ranges::any_of(k_validationLayers, [&](std::string_view svKnown) {
        return svLayer.find(svKnown) != svLayer.npos;
    });
}

} // namespace

std::unique_ptr<CInteropInstance>
CInteropInstance::CreateInteropVulkanInstance(std::vector<std::string> extensions) {
    const auto installed = ListLayers();
    if (!installed)
        return nullptr;
    // These pointers lead into the installed list, which has to stay unchanged until the instance
    // is created.
    std::vector<const char*> layerNames;
    for (const VkLayerProperties& layer : *installed) {
        if (IsValidationLayer(layer.layerName))
            layerNames.push_back(layer.layerName);
    }
    // Any installed layer turns reporting on, even if none of them is a known validation layer.
    // The report extension then becomes a requirement like the caller's own.
    const bool bReport = !installed->empty();
    if (bReport)
        extensions.push_back(VK_EXT_DEBUG_REPORT_EXTENSION_NAME);

    const auto offered = ListInstanceExtensions();
    if (!offered)
        return nullptr;
    // These point into the strings of extensions, so nothing may be added to that vector from here
    // on; a reallocation would leave them dangling.
    std::vector<const char*> extensionNames;
    for (const std::string& sName : extensions) {
        if (Offers(*offered, sName))
            extensionNames.push_back(sName.c_str());
        else
            LogInfo("Vulkan missing requested extension '%s'.\n", sName.c_str());
    }
    // Checked after the loop, so that the log names every missing extension. With three requested
    // and one missing, 2 != 3 and no instance is made.
    if (extensionNames.size() != extensions.size())
        return nullptr;

    const VkApplicationInfo application{.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO,
                                        .pApplicationName = "lumetra_appcore_interop",
                                        .applicationVersion = 1,
                                        .engineVersion = 1,
                                        .apiVersion = VK_API_VERSION_1_0};
    const VkInstanceCreateInfo info{.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO,
                                    .pApplicationInfo = &application,
                                    .enabledLayerCount = uint32_t(layerNames.size()),
                                    .ppEnabledLayerNames = layerNames.data(),
                                    .enabledExtensionCount = uint32_t(extensionNames.size()),
                                    .ppEnabledExtensionNames = extensionNames.data()};
    VkInstance instance = VK_NULL_HANDLE;
    if (const VkResult eResult = vkCreateInstance(&info, nullptr, &instance)) {
        LogInfo("vkCreateInstance failed with error %d\n", eResult);
        return nullptr;
    }
    return std::unique_ptr<CInteropInstance>(new CInteropInstance(instance, bReport));
}

// The initializer sets m_instance before the body runs, and the macro there depends on it.
CInteropInstance::CInteropInstance(VkInstance instance, bool bReport) : m_instance(instance) {
    const VkDebugReportCallbackCreateInfoEXT info{
        .sType = VK_STRUCTURE_TYPE_DEBUG_REPORT_CALLBACK_CREATE_INFO_EXT,
        .flags = VK_DEBUG_REPORT_ERROR_BIT_EXT,
        .pfnCallback = VulkanDebugReportCallback};
    // The function can be looked up only if its extension is enabled, and bReport is true only for
    // an instance created with it.
    if (bReport)
        VR_INSTANCE_FUNCTION(vkCreateDebugReportCallbackEXT)(instance, &info, nullptr, &m_callback);
}

CInteropInstance::~CInteropInstance() {
    // The callback belongs to the instance and must be destroyed before it.
    if (m_callback)
        VR_INSTANCE_FUNCTION(vkDestroyDebugReportCallbackEXT)(m_instance, m_callback, nullptr);
    VR_INSTANCE_FUNCTION(vkDestroyInstance)(m_instance, nullptr);
}
