#pragma once

#include "gpu/context.h"

/// A saved copy of everything that is bound to a context, so that an application finds its context
/// as it left it. Nothing else may use the context between Capture and Restore.
class CD3D11StateBlock {
public:
    /// The context is borrowed.
    explicit CD3D11StateBlock(gpu::IContext& context) : m_context(context) {}

    void Capture() { m_state = m_context.GetState(); }

    /// Without a Capture before it, this unbinds everything.
    void Restore() {
        m_context.SetState(m_state);
        ReleaseCaptured();
    }

    void ReleaseCaptured() { m_state = {}; }

private:
    gpu::IContext& m_context;
    gpu::PipelineState_t m_state;
};
