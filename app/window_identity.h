#pragma once
// The window program's name as the desktop sees it. Qt's per-user data
// folder (QStandardPaths::AppDataLocation) is then ~/.local/share/tarsel, the
// parent of the working folder that app/work_folder.h chooses; the desktop
// entry and the window are matched through the application id.
#include <QCoreApplication>
#include <QGuiApplication>
#include <QString>

#include "engine/version.h"

namespace tarsel::app {

inline void apply_window_identity()
{
    QCoreApplication::setOrganizationName(QString());
    QCoreApplication::setApplicationName(QStringLiteral("tarsel"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TARSEL_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral(TARSEL_APP_ID));
}

}  // namespace tarsel::app
