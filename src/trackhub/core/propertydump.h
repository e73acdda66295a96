#pragma once

#include <json/value.h>

class CPathManager_Server;
class CPropertyManager;

/// Every property container as {"handle", "kind", "number", "values"}, with the values under their
/// properties' names or their paths. The streaming pass key is left out.
Json::Value DumpProperties(CPropertyManager& properties, CPathManager_Server& paths);
