/*
 * Keeps process-wide settings that the desktop layer reads: an optional replacement for the URL
 * opener and one for the executable's folder, each held in a function-local static, plus which Qt
 * translation is installed. The setters replace the static; the readers fall back to Qt's own
 * answer while it is empty.
 */
#include "Application.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QTranslator>
#include <QUrl>

#include <memory>

namespace platform {

namespace {
std::function<void(const QString &)> &urlOpener()
{
    static std::function<void(const QString &)> opener;
    return opener;
}
QString &executableDirectoryOverride()
{
    static QString dir;
    return dir;
}

} // namespace

void ProcessMessages()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void SetExecutableDirectory(const QString &dir)
{
    executableDirectoryOverride() = dir;
}

QString ExecutableDirectory()
{
    // With no override, the answer is Qt's, such as "/opt/didezo/bin", which becomes
    // "/opt/didezo/bin/" below.
    QString dir = executableDirectoryOverride().isEmpty() ? QCoreApplication::applicationDirPath()
                                                          : executableDirectoryOverride();
    if (!dir.endsWith(u'/'))
        dir += u'/';
    return QDir::toNativeSeparators(dir);
}

void OpenUrl(const QString &url)
{
    // A set opener takes every URL, folders included, and the desktop is never asked.
    if (urlOpener()) {
        urlOpener()(url);
        return;
    }
    // A bare host name gets the web scheme; the desktop picks the program.
    QUrl target = QUrl::fromUserInput(url);
    QDesktopServices::openUrl(target);
}

void OpenFolder(const QString &path)
{
    OpenUrl(QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded));
}

void SetUrlOpener(std::function<void(const QString &)> opener)
{
    urlOpener() = std::move(opener);
}

bool UseQtTranslation(const QString &locale)
{
    // Owned by the application, so it goes with it; a new application starts English.
    static QPointer<QTranslator> installed;
    static QString installedLocale;
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return false;
    // Loading the same translation again would only make every widget retranslate.
    if (installed && locale == installedLocale)
        return true;
    // The old translator is taken out before the new one is tried, so an empty locale or a failed
    // load leaves Qt's texts English rather than in the old language.
    if (installed) {
        QCoreApplication::removeTranslator(installed);
        delete installed;
    }
    if (locale.isEmpty())
        return false;
    auto translator = std::make_unique<QTranslator>(app);
    if (!translator->load(QLocale(locale), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    // From here the application owns it; the QPointer turns null if the application deletes it.
    installed = translator.release();
    installedLocale = locale;
    QCoreApplication::installTranslator(installed);
    return true;
}

} // namespace platform
