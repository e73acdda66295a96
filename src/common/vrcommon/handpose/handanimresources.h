#pragma once

class CAnimResourceManager;

/// The process's one animation resource manager, made on the first call from the runtime's
/// resources interface. Null in a process that has none.
CAnimResourceManager* GetHandAnimResources();
