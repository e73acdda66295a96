#pragma once

#include "outside/quarnusercontent.h"

/// Craftyard in the store folder: "items/<id>.json" is an item with its content, and
/// "installed/<id>" its download. While "client.json" has a "contentResult", every reply fails with
/// that code. All playtime counts as recent.
IQuarnUserContent& GetUserContent();
