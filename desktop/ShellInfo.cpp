#include "ShellInfo.h"

#include "NativePath.h"
#include "Paths.h"

#include <QApplication>
#include <QDir>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QList>
#include <QMimeDatabase>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QStandardPaths>

namespace platform {

namespace {

// The icon table lives until the process ends: views share it and none may empty it, and
// freeing icons after the application object has gone is unsafe.
struct IconTable
{
    QMutex mutex;
    QHash<QString, int> indexByKey;
    QList<QIcon> icons;
};

IconTable &iconTable()
{
    static IconTable *table = new IconTable;
    return *table;
}

// What one MIME type looks like; iconIndex -1 until its icon has been looked up.
struct MimeFacts
{
    QString typeName;
    int iconIndex = -1;
};

struct MimeCache
{
    QMutex mutex;
    QHash<QString, MimeFacts> byName;
    bool themeChecked = false;
    // Which type a file name has, by the name's text from its first dot; see mimeNameOf.
    QHash<QString, QString> mimeByEnding;
    QRegularExpression otherGlobs;
    bool globsRead = false;
};

MimeCache &mimeCache()
{
    static MimeCache *cache = new MimeCache;
    return *cache;
}

bool haveGuiApplication()
{
    return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr;
}

// A desktop without an icon theme (a bare session, or the offscreen platform) leaves only
// hicolor or nothing, and may not even search the system's icon folders; add those and take
// a full theme that is installed. Once, with the cache locked.
void ensureIconTheme(MimeCache &cache)
{
    if (cache.themeChecked)
        return;
    cache.themeChecked = true;
    QStringList paths = QIcon::themeSearchPaths();
    QStringList wanted = QStandardPaths::locateAll(QStandardPaths::GenericDataLocation,
                                                   QStringLiteral("icons"), QStandardPaths::LocateDirectory);
    wanted.prepend(QDir::homePath() + u"/.icons");
    bool added = false;
    for (const QString &dir : wanted) {
        if (!paths.contains(dir) && QFileInfo(dir).isDir()) {
            paths.append(dir);
            added = true;
        }
    }
    if (added)
        QIcon::setThemeSearchPaths(paths);

    const QString current = QIcon::themeName();
    if (!current.isEmpty() && current != u"hicolor")
        return;
    for (const QString &theme : {QStringLiteral("Adwaita"), QStringLiteral("breeze")}) {
        for (const QString &base : paths) {
            if (QFileInfo::exists(base + u'/' + theme + u"/index.theme")) {
                QIcon::setThemeName(theme);
                return;
            }
        }
    }
}

// The key under which the table keeps an icon: the theme name it came from, or the fallback
// kind when the theme had none.
int registerIcon(const QStringList &themeNames, QAbstractFileIconProvider::IconType fallback)
{
    if (!haveGuiApplication())
        return -1;
    for (const QString &name : themeNames) {
        if (name.isEmpty() || !QIcon::hasThemeIcon(name))
            continue;
        return SystemImageList::instance().add(name, QIcon::fromTheme(name));
    }
    const QString key = u"fallback:" + QString::number(int(fallback));
    QIcon icon;
    if (qobject_cast<QApplication *>(QCoreApplication::instance()))
        icon = QFileIconProvider().icon(fallback);
    return SystemImageList::instance().add(key, icon);
}

const QMimeDatabase &mimeDatabase()
{
    static const QMimeDatabase db;
    return db;
}

// The MIME type of a file name, by name alone. Asking the database costs several microseconds
// a name, too slow for large folders, so answers are cached: a name's type depends only on its
// text from the first dot on (every "*.ext" rule looks at an ending that starts at a dot)
// unless the name fits one of the few other rules ("Makefile", "README*", "*~" ...), which
// are asked every time. Called with the cache locked.
QString mimeNameOf(MimeCache &cache, const QString &fileName)
{
    const QMimeDatabase &db = mimeDatabase();
    if (!cache.globsRead) {
        cache.globsRead = true;
        QStringList others;
        for (const QMimeType &type : db.allMimeTypes()) {
            for (const QString &glob : type.globPatterns()) {
                const QStringView ending = QStringView(glob).mid(2);
                const bool simple = glob.startsWith(u"*.") && !ending.contains(u'*') &&
                                    !ending.contains(u'?') && !ending.contains(u'[');
                if (!simple)
                    others << u"(?:" + QRegularExpression::wildcardToRegularExpression(glob) + u')';
            }
        }
        cache.otherGlobs.setPattern(others.isEmpty() ? QStringLiteral("(?!)") : others.join(u'|'));
        cache.otherGlobs.setPatternOptions(QRegularExpression::CaseInsensitiveOption);
        cache.otherGlobs.optimize();
    }
    if (cache.otherGlobs.match(fileName).hasMatch())
        return db.mimeTypeForFile(fileName, QMimeDatabase::MatchExtension).name();

    const qsizetype dot = fileName.indexOf(u'.');
    const QString ending = dot < 0 ? QString() : fileName.mid(dot);
    auto it = cache.mimeByEnding.constFind(ending);
    if (it == cache.mimeByEnding.constEnd())
        it = cache.mimeByEnding.insert(ending,
                                       db.mimeTypeForFile(fileName, QMimeDatabase::MatchExtension).name());
    return it.value();
}

// Facts of a MIME type, looked up once per type. Called with the cache locked.
MimeFacts &factsOf(MimeCache &cache, const QString &mimeName, bool wantIcon)
{
    MimeFacts &facts = cache.byName[mimeName];
    const bool needIcon = wantIcon && facts.iconIndex < 0 && haveGuiApplication();
    if (!facts.typeName.isEmpty() && !needIcon)
        return facts;
    const QMimeType mime = mimeDatabase().mimeTypeForName(mimeName);
    if (facts.typeName.isEmpty())
        facts.typeName = mime.comment();
    if (needIcon) {
        ensureIconTheme(cache);
        facts.iconIndex =
            registerIcon({mime.iconName(), mime.genericIconName()}, QAbstractFileIconProvider::File);
    }
    return facts;
}

} // namespace

SystemImageList &SystemImageList::instance()
{
    static SystemImageList *list = new SystemImageList;
    return *list;
}

int SystemImageList::add(const QString &key, const QIcon &icon)
{
    IconTable &table = iconTable();
    QMutexLocker lock(&table.mutex);
    const auto it = table.indexByKey.constFind(key);
    if (it != table.indexByKey.constEnd())
        return it.value();
    const int index = int(table.icons.size());
    table.icons.append(icon);
    table.indexByKey.insert(key, index);
    return index;
}

QIcon SystemImageList::icon(int index) const
{
    IconTable &table = iconTable();
    QMutexLocker lock(&table.mutex);
    if (index < 0 || index >= table.icons.size())
        return QIcon();
    return table.icons.at(index);
}

int SystemImageList::count() const
{
    IconTable &table = iconTable();
    QMutexLocker lock(&table.mutex);
    return int(table.icons.size());
}

void ChooseIconTheme()
{
    MimeCache &cache = mimeCache();
    QMutexLocker lock(&cache.mutex);
    ensureIconTheme(cache);
}

const ShellFileInfo &DirectoryInfo()
{
    MimeCache &cache = mimeCache();
    QMutexLocker lock(&cache.mutex);
    // The desktop's word for a folder in its language, as file managers show it.
    static ShellFileInfo info = [] {
        const QString comment = mimeDatabase().mimeTypeForName(QStringLiteral("inode/directory")).comment();
        return ShellFileInfo{-1, QString(), comment.isEmpty() ? QStringLiteral("Folder") : comment};
    }();
    // Icons need the application object; a call made before it exists is answered again later.
    if (info.iconIndex < 0 && haveGuiApplication()) {
        ensureIconTheme(cache);
        info.iconIndex = registerIcon({QStringLiteral("folder"), QStringLiteral("inode-directory")},
                                      QAbstractFileIconProvider::Folder);
    }
    return info;
}

ShellFileInfo GetShellInfo(const QString &path, int flags, const FindData &entry)
{
    ShellFileInfo info;
    if (flags & ShellDisplayName)
        info.displayName = DisplayPath(FileNameOf(path)); // bytes that are no UTF-8 show as U+FFFD
    if (!(flags & (ShellIconIndex | ShellTypeName)))
        return info;

    if (entry.attributes & FILE_ATTRIBUTE_DIRECTORY) {
        const ShellFileInfo &dir = DirectoryInfo();
        if (flags & ShellIconIndex)
            info.iconIndex = dir.iconIndex;
        if (flags & ShellTypeName)
            info.typeName = dir.typeName;
        return info;
    }

    // By name only: reading contents would cost a file open per entry.
    MimeCache &cache = mimeCache();
    QMutexLocker lock(&cache.mutex);
    const MimeFacts &facts = factsOf(cache, mimeNameOf(cache, FileNameOf(path)), flags & ShellIconIndex);
    if (flags & ShellIconIndex)
        info.iconIndex = facts.iconIndex;
    if (flags & ShellTypeName)
        info.typeName = facts.typeName;
    return info;
}

ShellFileInfo GetShellInfo(const QString &path, int flags)
{
    FindData entry;
    if (!FindFirstFile(path, entry))
        return ShellFileInfo{};
    return GetShellInfo(path, flags, entry);
}

} // namespace platform
