#pragma once

/// From here on Qt's messages, the status app's own debug traces among them, go to the process
/// log instead of the terminal; a critical or fatal one goes to the terminal as well.
void SendQtMessagesToLog();
