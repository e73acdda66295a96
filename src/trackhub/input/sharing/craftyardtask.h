#pragma once

/// One operation on bindings. All but its constructor runs on the store worker's thread.
class CCraftyardTask {
public:
    virtual ~CCraftyardTask() = default;

    /// In the first frame after it was queued.
    virtual void Start() {}
    /// In each frame from then on.
    virtual void RunFrame() {}
    virtual bool IsFinished() const = 0;
    /// Once, before it is destroyed.
    virtual void OnFinished() {}
};
