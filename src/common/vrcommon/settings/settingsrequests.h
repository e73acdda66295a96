#pragma once

class CConnectionThread;
class CSettingsManager;

/// Has a client's connection answer every settings request from the store, which must outlive it.
void RegisterSettingsHandlers(CConnectionThread& connection, CSettingsManager& settings);
