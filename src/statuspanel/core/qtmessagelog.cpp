#include "statuspanel/core/qtmessagelog.h"

#include "vrcore/log.h"

#include <QString>
#include <QtGlobal>

namespace {

QtMessageHandler g_pfnTerminalHandler = nullptr;

ELogLevel LogLevelOf(QtMsgType eType) {
    switch (eType) {
    case QtDebugMsg:
    case QtInfoMsg:
        return LogLevel_Info;
    case QtWarningMsg:
        return LogLevel_Warning;
    case QtCriticalMsg:
        return LogLevel_Error;
    case QtFatalMsg:
        break;
    }
    return LogLevel_Fatal;
}

void LogQtMessage(QtMsgType eType, const QMessageLogContext& context, const QString& sMessage) {
    LogWithLevel(LogLevelOf(eType), "%s\n", sMessage.toUtf8().constData());
    if ((eType == QtCriticalMsg || eType == QtFatalMsg) && g_pfnTerminalHandler)
        g_pfnTerminalHandler(eType, context, sMessage);
}

} // namespace

void SendQtMessagesToLog() {
    QtMessageHandler pfnPrevious = qInstallMessageHandler(LogQtMessage);
    if (pfnPrevious != LogQtMessage)
        g_pfnTerminalHandler = pfnPrevious;
}
