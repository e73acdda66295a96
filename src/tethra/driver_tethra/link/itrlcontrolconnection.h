#pragma once

/// The listener for the control connection, which the UDP link owns and ticks.
class ITRLControlConnection {
public:
    virtual ~ITRLControlConnection() = default;
    virtual bool Start() = 0;
    virtual void Poll() = 0;
    virtual void Poke() = 0;
    virtual void Stop() = 0;
};
