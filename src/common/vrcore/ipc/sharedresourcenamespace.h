#pragma once

#include "vrcore/ipc/syncobjects.h"

#include <memory>
#include <string>
#include <string_view>

// Every object that the processes of one server share carries that server's process id in its
// name, so that nothing of an earlier server is ever opened again.

/// The one pipe whose name carries no suffix: it is where the suffix is asked for.
inline constexpr const char* k_pchNamespacePipeName = "Lumetra_Namespace";

/// Makes this process the owner of the namespace, and starts the service that tells the others.
/// False when another server has the service already.
bool InitSharedResourceNamespace();
void ShutdownSharedResourceNamespace();

/// What came of asking for the namespace once.
enum class ENamespaceAnswer {
    Answered,
    NoServer,     ///< Nobody has the namespace pipe, or what answered made no sense.
    NotAnswering, ///< A server has the pipe, but gave no answer within the connect's or reply's
                  ///< time.
};

/// Forgets what was known and asks once, quietly.
ENamespaceAnswer QuerySharedResourceNamespace();

/// The same; true when a server answered.
bool InitSharedResourceNamespaceClient();

/// Gives this process a namespace of its own, without any server.
void InitSharedResourceNamespaceForWatchdog();

/// Asks for the namespace unless it is known. Without a server that takes about ten seconds, after
/// which the answer is false at once until InitSharedResourceNamespaceClient is called.
bool IsSharedResourceNamespaceAvailable();

/// Takes from the run folder the names of the objects of servers that have ended, which nobody
/// can reach again: a client that still holds one keeps its memory, but not its file.
void RemoveObjectsOfEndedServers();

/// "_" and the namespace, which is asked for if need be; "_0" when there is none.
std::string GetSharedResourceNamespaceSuffix();

// These open the object of that name in the namespace, or create it; null, with a log line, on
// failure. *pbCreated tells whether this call created it; only then do the initial values apply.

std::unique_ptr<IPC::IEvent> CreateNamespacedEvent(std::string_view sName,
                                                   bool bManualReset = false,
                                                   bool bInitialState = false,
                                                   bool* pbCreated = nullptr);

std::unique_ptr<IPC::IMutex> CreateNamespacedMutex(std::string_view sName,
                                                   bool bInitialOwner = false,
                                                   bool* pbCreated = nullptr);

/// The mutex that another process made; null, quietly, when there is none.
std::unique_ptr<IPC::IMutex> OpenNamespacedMutex(std::string_view sName);

/// An existing section that is smaller than unSize is refused.
std::unique_ptr<IPC::ISharedMem> CreateNamespacedSharedMemory(std::string_view sName,
                                                              uint32_t unSize,
                                                              IPC::ESharedMemAccess eAccess,
                                                              bool* pbCreated = nullptr);

/// Opens a section that another process made; null, with a log line, when there is none or it is
/// smaller than unSize.
std::unique_ptr<IPC::ISharedMem> OpenNamespacedSharedMemory(std::string_view sName, uint32_t unSize,
                                                            IPC::ESharedMemAccess eAccess);
