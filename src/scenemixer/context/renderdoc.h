#pragma once

/// True when the process runs under RenderDoc, which is never loaded from here.
bool ConnectRenderDoc();

/// Has it capture the next frame. Does nothing unless connected.
void TriggerRenderDocCapture();
