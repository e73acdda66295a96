#pragma once

/// Logs the playback and recording devices, each default marked.
void LogAudioEndpoints();
