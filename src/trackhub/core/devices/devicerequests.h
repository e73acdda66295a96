#pragma once

class CConnectionThread;
class CDeviceHub;

/// Has a connection answer the requests about drivers, displays and single devices.
void RegisterDeviceHandlers(CConnectionThread& connection, CDeviceHub& devices);

/// Has a connection answer the requests for the headset's lens distortion.
void RegisterDistortionHandlers(CConnectionThread& connection, CDeviceHub& devices);
