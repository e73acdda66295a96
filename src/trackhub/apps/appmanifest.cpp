#include "trackhub/apps/appmanifest.h"

#include "os/names.h"
#include "vrcommon/applications/applicationserver.h"
#include "vrcommon/sharedstate/applicationsstate.h"
#include "vrcore/files.h"
#include "vrcore/json.h"
#include "vrcore/paths.h"
#include "vrcore/strings.h"

namespace {

using M = AppManifest_t;

constexpr std::pair<const char*, void (M::*)(bool)> k_flags[] = {
    {"is_dashboard_overlay", &M::set_is_dashboard_overlay},
    {"is_template", &M::set_is_template},
    {"is_internal", &M::set_is_internal},
    {"wants_compositor_pause", &M::set_wants_compositor_pause},
    {"is_self_identified", &M::set_is_self_identified},
    {"is_hidden", &M::set_is_hidden},
    {"starts_theater_mode", &M::set_starts_theater_mode},
    {"show_overlay_in_quicklaunch", &M::set_show_overlay_in_quicklaunch},
};

using TextField_t = std::pair<std::string_view, std::string* (M::*)()>;

constexpr TextField_t k_filePaths[] = {
    {"image_path", &M::mutable_image_path},
    {"image_path_capsule", &M::mutable_image_path_capsule},
    {"action_manifest_path", &M::mutable_action_manifest_path},
};

constexpr TextField_t k_overridableFields[] = {
    {"arguments", &M::mutable_arguments},     {"name", &M::mutable_name},
    {"launch_type", &M::mutable_launch_type}, {"binary_path", &M::mutable_binary_path},
    {"image_path", &M::mutable_image_path},   {"url", &M::mutable_url},
};

enum class EFieldType { Text, TextOrNumber, Flag, Number, List, Table };

/// What each member of an application's entry must hold; one of another type refuses the entry.
constexpr std::pair<const char*, EFieldType> k_fieldTypes[] = {
    {"app_key", EFieldType::Text},
    {"launch_type", EFieldType::Text},
    {"binary_path_windows", EFieldType::Text},
    {"working_directory", EFieldType::Text},
    {"arguments", EFieldType::Text},
    {"arguments_windows", EFieldType::Text},
    {"url", EFieldType::Text},
    {"image_path", EFieldType::Text},
    {"image_path_capsule", EFieldType::Text},
    {"action_manifest_path", EFieldType::Text},
    {"news_url", EFieldType::Text},
    {"last_played_time", EFieldType::TextOrNumber},
    {"library_priority", EFieldType::Number},
    {"mime_types", EFieldType::List},
    {"default_bindings", EFieldType::List},
    {"strings", EFieldType::Table},
    {"is_dashboard_overlay", EFieldType::Flag},
    {"is_template", EFieldType::Flag},
    {"is_internal", EFieldType::Flag},
    {"wants_compositor_pause", EFieldType::Flag},
    {"is_self_identified", EFieldType::Flag},
    {"is_hidden", EFieldType::Flag},
    {"starts_theater_mode", EFieldType::Flag},
    {"show_overlay_in_quicklaunch", EFieldType::Flag},
};

bool HoldsType(const Json::Value& value, EFieldType eType) {
    switch (eType) {
    case EFieldType::Text:
        return value.isString();
    case EFieldType::TextOrNumber:
        return value.isString() || value.isNumeric();
    case EFieldType::Flag:
        return value.isBool() || value.isNumeric();
    case EFieldType::Number:
        return value.isNumeric();
    case EFieldType::List:
        return value.isArray();
    case EFieldType::Table:
        return value.isObject();
    }
    return false;
}

/// The name of the first member that holds a value of another type than its own; null when none.
const char* FindMistypedField(const Json::Value& entry) {
    for (const auto& [pchName, eType] : k_fieldTypes) {
        const Json::Value& value = JsonMember(entry, pchName);
        if (!value.isNull() && !HoldsType(value, eType))
            return pchName;
    }
    return nullptr;
}

std::string ResolvePath(const std::string& sPath, const std::string& sFolder) {
    return os::ResolvePlatformPath(MakeAbsolutePath(sPath, sFolder));
}

/// Returns what is wrong, or null.
const char* ReadBinaryLaunch(const Json::Value& entry, const std::string& sFolder, M& manifest) {
    const std::string sBinary = ResolvePath(JsonGetString(entry, "binary_path_windows"), sFolder);
    if (!FileExists(sBinary) || IsDirectory(sBinary))
        return "its executable does not exist";
    const std::string sDirectory =
        ResolvePath(JsonGetString(entry, "working_directory", StripFilename(sBinary)), sFolder);
    if (!IsDirectory(sDirectory))
        return "its working directory does not exist";

    const std::string sArguments = JsonGetString(entry, "arguments_windows");
    manifest.set_binary_path(sBinary);
    manifest.set_working_directory(sDirectory);
    manifest.set_arguments(sArguments.empty() ? JsonGetString(entry, "arguments") : sArguments);
    return nullptr;
}

const char* ReadLaunch(const Json::Value& entry, const std::string& sFolder, M& manifest) {
    manifest.set_app_key(StringToLower(JsonGetString(entry, "app_key")));
    if (!IsValidAppKey(manifest.app_key()))
        return "its key is not valid";
    manifest.set_launch_type(StringToLower(JsonGetString(entry, "launch_type")));
    if (manifest.launch_type() == "binary")
        return ReadBinaryLaunch(entry, sFolder, manifest);
    if (manifest.launch_type() != "url")
        return nullptr;
    manifest.set_url(JsonGetString(entry, "url"));
    return manifest.url().empty() ? "it has no url" : nullptr;
}

void ReadStrings(const Json::Value& entry, M& manifest) {
    const Json::Value& strings = JsonMember(entry, "strings");
    if (const Json::Value& english = JsonMember(strings, "en_us"); english.isObject()) {
        manifest.set_name(JsonGetString(english, "name", manifest.app_key()));
        manifest.set_description(JsonGetString(english, "description"));
    } else if (!strings.isObject()) {
        manifest.set_name(manifest.app_key());
    }
}

void ReadDetails(const Json::Value& entry, const std::string& sFolder, M& manifest) {
    for (const auto& [pchKey, pfnSet] : k_flags)
        (manifest.*pfnSet)(JsonGetBool(entry, pchKey));
    for (const auto& [svKey, pfnField] : k_filePaths) {
        if (const std::string sPath = JsonGetString(entry, svKey); !sPath.empty())
            *(manifest.*pfnField)() = MakeAbsolutePath(sPath, sFolder);
    }
    if (StringEqualsIgnoreCase(JsonGetString(entry, "action_manifest_path"), "none"))
        manifest.set_action_manifest_path("none");
    manifest.set_news_url(JsonGetString(entry, "news_url"));
    manifest.set_last_played_time(StringToUint64(JsonGetString(entry, "last_played_time")));
    manifest.set_library_priority(JsonGetInt32(entry, "library_priority"));

    for (const std::string& sType : JsonAsStrings(JsonMember(entry, "mime_types")))
        manifest.add_mime_types()->set_mime_type(sType);
    for (const Json::Value& object : JsonGetArray(entry, "default_bindings")) {
        CVRMsg_DefaultBinding binding;
        binding.set_controller_type(JsonGetString(object, "controller_type"));
        binding.set_url(JsonGetString(object, "url"));
        binding.set_category(JsonGetString(object, "category"));
        if (!binding.controller_type().empty() && !binding.url().empty())
            *manifest.add_default_bindings() = std::move(binding);
    }
}

} // namespace

std::optional<std::vector<AppManifest_t>> ReadManifestFile(const std::string& sPath) {
    Json::Value root;
    if (!IsAbsolutePath(sPath) || Json_ReadFile(sPath, root) != JsonResult_Ok || !root.isObject()) {
        LogWithLevel(LogLevel_Warning, "Unable to read application manifest %s\n", sPath.c_str());
        return std::nullopt;
    }

    const std::string sFolder = StripFilename(sPath);
    std::vector<AppManifest_t> manifests;
    // A manifest may list thousands that cannot start: the first says why, the rest are counted.
    size_t unSkipped = 0;
    const auto Skip = [&](const std::string& sKey, const std::string& sWhy) {
        if (unSkipped++ == 0) {
            LogWithLevel(LogLevel_Warning, "Skipping application \"%s\" of %s because %s\n",
                         sKey.c_str(), sPath.c_str(), sWhy.c_str());
        }
    };
    for (const Json::Value& entry : JsonGetArray(root, "applications")) {
        AppManifest_t manifest;
        if (const char* pchField = FindMistypedField(entry)) {
            Skip(JsonGetString(entry, "app_key"),
                 "its \"" + std::string(pchField) + "\" is of the wrong type");
            continue;
        }
        if (const char* pchProblem = ReadLaunch(entry, sFolder, manifest)) {
            Skip(manifest.app_key(), pchProblem);
            continue;
        }
        manifest.set_manifest_path(sPath);
        manifest.set_source(JsonGetString(root, "source", "unknown"));
        ReadStrings(entry, manifest);
        ReadDetails(entry, sFolder, manifest);
        manifests.push_back(std::move(manifest));
    }
    if (unSkipped > 1) {
        LogWithLevel(LogLevel_Warning, "Skipped %zu more applications of %s\n", unSkipped - 1,
                     sPath.c_str());
    }
    if (manifests.empty()) {
        LogWithLevel(LogLevel_Warning,
                     "Unable to use application manifest %s: it has no application that can be "
                     "started\n",
                     sPath.c_str());
        return std::nullopt;
    }
    return manifests;
}

AppManifest_t MakeBuiltInManifest(const std::string& sKey, const std::string& sExecutablePath) {
    AppManifest_t manifest;
    manifest.set_app_key(sKey);
    manifest.set_name(GetFileName(sExecutablePath));
    manifest.set_launch_type("binary");
    manifest.set_binary_path(sExecutablePath);
    manifest.set_is_dashboard_overlay(false);
    manifest.set_manifest_path(k_pchBuiltInManifestPath);
    manifest.set_is_instance(true);
    manifest.set_is_internal(sKey.starts_with("tandril.component."));
    manifest.set_wants_compositor_pause(false);
    return manifest;
}

AppManifest_t MakeInstanceManifest(AppManifest_t original, const std::string& sKey) {
    original.set_app_key(sKey);
    original.set_is_template(false);
    original.set_is_instance(true);
    return original;
}

void ApplyOverride(AppManifest_t& manifest, const std::string& sKey, const std::string& sValue) {
    for (const auto& [svKey, pfnField] : k_overridableFields) {
        if (svKey == sKey)
            *(manifest.*pfnField)() = sValue;
    }
}

std::string GenerateAppKey(const std::string& sExecutablePath) {
    std::string sKey = "system.generated." + StringToLower(GetFileName(sExecutablePath));
    for (char& ch : sKey) {
        if (!IsValidAppKey({&ch, 1}))
            ch = '_';
    }
    return sKey.substr(0, sizeof(AppKeyBuffer_t) - 1);
}
