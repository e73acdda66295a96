#pragma once

#include <QString>

/// What a command line that a second start forwarded asks of the running instance.
struct ForwardedCommand_t {
    enum class EKind {
        Url,       ///< A "statuspanel://" command, for the URL handler.
        LaunchUrl, ///< "-launchurl <url>": open the URL through the desktop.
        Manifest,  ///< A path to a ".vrmanifest": add the application.
        Ignored,
    };

    EKind eKind = EKind::Ignored;
    QString sArgument; ///< The URL or the path.
};

/// Prefixes and the suffix are matched in any case.
ForwardedCommand_t ClassifyForwardedCommand(const QString& sText);
