#pragma once

#include <functional>

namespace fuzz {

/// Starts the server in this process, once, with the simulated headset, its main loop on a thread
/// of its own until the process exits, and connects so that it does not end as idle: what a
/// target's LLVMFuzzerInitialize does to reach it. prepare writes what the server reads at its
/// start into the private folders, which exist by then. The runtime folder is the target's
/// LUMETRA_FUZZ_RUNTIME_DIR.
void StartServerThread(const char* pchRuntimeFolder, const std::function<void()>& prepare = {});

/// Takes the server down before the process's own objects go, as FuzzTargetEnd must. Again, it
/// does nothing.
void StopServerThread();

} // namespace fuzz
