#pragma once
// What the files of the main window share and nobody else needs.

#include "class_init.h"

#include <QSettings>
#include <QSize>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <memory>
#include <utility>

// The window's client area below the menu bar, as designed.
inline constexpr QSize kClientSize(594, 354);

// What the program remembers of its user between starts, in the desktop's configuration
// folder (the installation record is another matter). Null when something other than a file
// lies where QSettings would read (a pipe would hold the window's start for good): the choices
// are then neither read nor kept, with a warning.
inline std::unique_ptr<QSettings> UserSettings()
{
    // The files QSettings reads for this organisation and program, the machine's ones too.
    static bool warned = false; // once a run
    QStringList folders = QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation);
    folders.prepend(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
    for (const QString &folder : std::as_const(folders))
        for (const QString &name : {QStringLiteral("/Corvane/Didezo.conf"), QStringLiteral("/Corvane.conf")})
            if (!SettingsPathUsable(folder + name, false)) {
                if (!std::exchange(warned, true))
                    SettingsPathUsable(folder + name);
                return nullptr;
            }
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                       QStringLiteral("Corvane"), QStringLiteral("Didezo"));
}
inline const QString kViewStyleKey = QStringLiteral("View/Style");
inline const QString kLanguageNameKey = QStringLiteral("Language/Name");
inline const QString kLanguageFileKey = QStringLiteral("Language/File");
// The view styles by the names they are remembered under, in TViewStyle order.
inline const QString kViewStyleNames[] = {QStringLiteral("LargeIcons"), QStringLiteral("SmallIcons"),
                                          QStringLiteral("List"), QStringLiteral("Details")};
