#pragma once

class CEyeCanvas;

/// Lines and points that other processes publish about the tracked devices and the room, drawn
/// into an eye's system layer. For the render thread.
class IDebugLineRenderer {
public:
    virtual void Draw(CEyeCanvas& canvas) = 0;

protected:
    ~IDebugLineRenderer() = default;
};
