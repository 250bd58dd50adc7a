#include "app/no_stored_settings.h"

#include <QGuiApplication>
#include <QSettings>
#include <QtGlobal>

using namespace Qt::StringLiterals;

namespace tessera {

void storeNoSettings()
{
    // No folder can be made inside /dev/null, so a settings file there can be
    // neither read nor written, and QSettings gives up before it writes anything,
    // lock files and missing folders included.
    const QString nowhere = u"/dev/null"_s;
    for (const auto format : {QSettings::NativeFormat, QSettings::IniFormat})
        for (const auto scope : {QSettings::UserScope, QSettings::SystemScope})
            QSettings::setPath(format, scope, nowhere);
}

void leaveOutDesktopTheme()
{
    // The desktop's name is where Qt looks for the theme to load; the variable
    // names one to load before all others.
    QGuiApplication::setDesktopSettingsAware(false);
    qunsetenv("QT_QPA_PLATFORMTHEME");
}

}  // namespace tessera
