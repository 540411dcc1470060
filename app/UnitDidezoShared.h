#pragma once
// What the files of the main window share and nobody else needs.

#include <QSettings>
#include <QSize>
#include <QString>

#include <memory>

// The window's client area below the menu bar, as designed.
inline constexpr QSize kClientSize(594, 354);

// What the program remembers of its user between starts, in the desktop's configuration
// folder (the installation record is another matter).
inline std::unique_ptr<QSettings> UserSettings()
{
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                       QStringLiteral("Corvane"), QStringLiteral("Didezo"));
}
inline const QString kViewStyleKey = QStringLiteral("View/Style");
inline const QString kLanguageNameKey = QStringLiteral("Language/Name");
inline const QString kLanguageFileKey = QStringLiteral("Language/File");
// The view styles by the names they are remembered under, in TViewStyle order.
inline const QString kViewStyleNames[] = {QStringLiteral("LargeIcons"), QStringLiteral("SmallIcons"),
                                          QStringLiteral("List"), QStringLiteral("Details")};
