/*
 * Gives input tests a working interface context: the constructor registers the fixture's path,
 * property and resource objects, and the destructor clears the context again. Resources resolve
 * against the test's temporary directory, so a file written with WriteJson can then be loaded
 * under the same relative name.
 */
#pragma once

#include "support/paths/pathsystem.h"
#include "tandril/containerhandles.h"
#include "vrcommon/context/interfacecontext.h"
#include "vrcommon/resources/vrresources.h"
#include "vrcore/json.h"
#include "vrcore/strings.h"

/// JSON with apostrophes for quotation marks.
inline Json::Value ParseTestJson(std::string_view svText) {
    Json::Value value;
    std::string sError;
    // A parse error is reported as a test failure but the value is still returned, since a fatal
    // assertion can't be used in a function that returns something.
    EXPECT_EQ(Json_ParseString(StringReplaceAll(svText, "'", "\""), value, &sError), JsonResult_Ok)
        << svText << sError;
    return value;
}

/// Real paths, properties and resources behind the interface context.
class InputFixture : public support::PathSystem {
protected:
    InputFixture() {
        support::WriteFile(TempPath("empty"), "");
        m_resources.SetSystemResourcePath(TempPath());
        const std::map<std::string, void*> interfaces = {
            {vr::IVRPaths_Version, static_cast<vr::IVRPaths*>(&m_pathManager)},
            {vr::IVRProperties_Version, static_cast<vr::IVRProperties*>(&m_propertyManager)},
            {vr::IVRResources_Version, static_cast<vr::IVRResources*>(&m_resources)}};
        InitInterfaceContext(
            [&](const char* pchVersion) {
                // Any version string other than these three yields null.
                return interfaces.contains(pchVersion) ? interfaces.at(pchVersion) : nullptr;
            },
            false);
    }
    ~InputFixture() override { ClearInterfaceContext(); }

    void WriteJson(std::string_view svResource, std::string_view svText) const {
        support::WriteFile(TempPath(svResource), Json_ToStyledString(ParseTestJson(svText)));
    }

private:
    CVRResourcesLatest m_resources;
};
