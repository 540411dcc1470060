#include "InstallationRecord.h"

#include "FolderWalk.h"
#include "Languages.h"
#include "NativePath.h"
#include "Program.h"
#include "class_init.h"

#include <QStandardPaths>

#include <limits>

namespace {

// The locale's long time format less its time-zone field ("t") and the blank before it.
QString LongTimeFormatWithoutZone(const QLocale &locale)
{
    const QString format = locale.timeFormat(QLocale::LongFormat);
    QString result;
    bool quoted = false;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        if (c == u'\'')
            quoted = !quoted;
        if (quoted || c != u't') {
            result += c;
            continue;
        }
        while (i + 1 < format.size() && format.at(i + 1) == u't')
            ++i;
        // Drop the blanks that only separated the zone from the rest.
        while (!result.isEmpty() && result.back().isSpace())
            result.chop(1);
        if (result.isEmpty())
            while (i + 1 < format.size() && format.at(i + 1).isSpace())
                ++i;
    }
    return result;
}

qint32 NextRunCount(qint32 stored)
{
    return stored == std::numeric_limits<qint32>::max() ? std::numeric_limits<qint32>::min() : stored + 1;
}

} // namespace

QString InstallationFolder()
{
    // The user's own data folder (~/.local/share on Linux), not a machine-wide one: the program
    // runs as an ordinary user, who may not write a machine-wide folder, and each user keeps a
    // run count of their own. Root started with a user's HOME keeps its record in its own.
    const QString base = platform::OwnDataFolder();
    if (base.isEmpty())
        return {};
    const QString folder = base + QLatin1String("/Corvane/Didezo/");
    // Walked name by name: a root process started with a user's HOME must not follow a link
    // the user planted anywhere on the way, nor make folders where one leads.
    if (!platform::OpenOwnFolder(platform::EncodePath(folder), true))
        return {};
    return folder;
}

QString DateTimeToStr(const QDateTime &dateTime, const QLocale &locale)
{
    QString text = locale.toString(dateTime.date(), QLocale::ShortFormat);
    const QTime time = dateTime.time();
    if (time.hour() != 0 || time.minute() != 0 || time.second() != 0)
        text += u' ' + locale.toString(time, LongTimeFormatWithoutZone(locale));
    return text;
}

bool RecordInstallation(const QString &appDirectory, const QDateTime &now)
{
    const QString folder = InstallationFolder();
    if (folder.isEmpty())
        return false;
    const QString path = folder + QLatin1String(InstallationRecordName);

    class_init store;
    qint32 runs = 0;
    if (platform::IsRegularFile(path)) {
        store.Load(path); // a record that cannot be loaded counts as one without a count
        runs = NextRunCount(store.ReadInt("ProgramRuns"));
    }
    store.Clear();
    store.WriteString("InstallationDirectory", appDirectory.toUtf8());
    store.WriteString("LanguageFile", CatalogueFileName);
    store.WriteString("Version", ProgramVersionText().toUtf8());
    store.WriteInt("ProgramRuns", runs);
    store.WriteString("LastRun", DateTimeToStr(now).toUtf8());
    // The folder may belong to another user than this process's (a root process started with
    // a user's HOME): a link there is followed only when this user made the link and the folder.
    return store.Save(path, platform::LinkRule::OwnOnly);
}
