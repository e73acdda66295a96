#pragma once

#include "statuspanel/core/secondinstancesegment.h"

#include <QObject>
#include <QTimer>

#include <functional>

/// The running instance's end of the second-instance segment: every 200 ms it takes what second
/// starts forwarded and runs each command from the event loop, in the order in which they wrote
/// it, also while a box that an earlier one opened waits for the user.
class CQSecondInstanceReceiver : public QObject {
    Q_OBJECT
public:
    explicit CQSecondInstanceReceiver(QObject* pParent = nullptr);

    /// False when the segment could not be made: second starts then cannot reach this instance.
    bool Start();

    /// Takes "statuspanel://" URLs from outside. Until there is one, they are dropped.
    void SetUrlHandler(std::function<void(const QString&)> handler) {
        m_urlHandler = std::move(handler);
    }

public slots:
    void OnCheckForSharedMemoryChanged();

private:
    void Execute(const std::string& sRecord);
    void LaunchUrl(const QString& sUrl);
    void AddManifest(const QString& sPath);

    CSecondInstanceSegment m_segment;
    QTimer m_pollTimer;
    std::function<void(const QString&)> m_urlHandler;
};
