#pragma once

class QCoreApplication;

/// For the application's aboutToQuit, on the GUI thread: ends what would otherwise outlive the
/// event loop. Network replies are aborted, they and their managers deleted; the global thread
/// pool is emptied and waited for; widgets of other threads are deleted there; every other
/// thread below the application is asked to quit and waited for up to 5 s; then the deferred
/// deletions run.
void ReleaseApplicationObjects(QCoreApplication* pApplication);
