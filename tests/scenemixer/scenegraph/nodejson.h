#pragma once

#include "vrcore/json.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

/// A scene graph node as a page sends it. Without an "sgid" among its properties it gets one of
/// its own.
inline Json::Value Node(const std::string& sType, const std::string& sProperties,
                        std::vector<Json::Value> children = {}) {
    static uint32_t s_unNextSGID = 1000;
    Json::Value node;
    node["type"] = sType;
    EXPECT_EQ(Json_ParseString("{" + sProperties + "}", node["properties"]), JsonResult_Ok);
    if (!node["properties"].isMember("sgid"))
        node["properties"]["sgid"] = s_unNextSGID++;
    for (Json::Value& child : children)
        node["children"].append(std::move(child));
    return node;
}
