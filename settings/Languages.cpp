#include "Languages.h"

#include "class_init.h"

#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>

namespace {

// Windows-1252 at 0x80-0x9F; the five unassigned bytes keep their C1 code points, as the
// system's own conversion does. The other bytes are Latin-1.
constexpr char16_t Windows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

QString FromWindows1252(const QByteArray &bytes)
{
    QString text(bytes.size(), Qt::Uninitialized);
    QChar *out = text.data();
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        *out++ = (b >= 0x80 && b < 0xA0) ? QChar(Windows1252High[b - 0x80]) : QChar(b);
    }
    return text;
}

// The length of bytes without a partial UTF-8 character at its end.
qsizetype utf8Boundary(const QByteArray &bytes)
{
    const qsizetype n = bytes.size();
    // A character has at most four bytes: its lead byte is at most three back.
    for (qsizetype back = 1; back <= std::min<qsizetype>(3, n); ++back) {
        const auto b = static_cast<unsigned char>(bytes[n - back]);
        if ((b & 0xC0) == 0x80)
            continue;
        const qsizetype length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
        return back < length ? n - back : n;
    }
    return n;
}

// Catalogues written on Windows separate folders with "\".
QString WithLocalSeparators(QString name)
{
#ifndef Q_OS_WIN
    name.replace(u'\\', u'/');
#endif
    return name;
}

} // namespace

SettingsEncoding DetectSettingsEncoding(const QByteArray &text)
{
    return text.isValidUtf8() ? SettingsEncoding::Utf8 : SettingsEncoding::Windows1252;
}

SettingsEncoding SettingsEncodingOf(const class_init *store)
{
    return store ? DetectSettingsEncoding(store->Text()) : SettingsEncoding::Utf8;
}

QString DecodeSettingsText(const QByteArray &bytes, SettingsEncoding encoding)
{
    if (encoding == SettingsEncoding::Windows1252)
        return FromWindows1252(bytes);
    // In a valid UTF-8 file, only a cut at a byte limit leaves a partial character.
    return QString::fromUtf8(bytes.left(utf8Boundary(bytes)));
}

QString DecodeSettingsText(const QByteArray &bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    return FromWindows1252(bytes);
}

QString Translate(class_init *store, const char *key, const char *builtIn)
{
    return Translate(store, key, builtIn, SettingsEncodingOf(store));
}

QString Translate(class_init *store, const char *key, const char *builtIn, SettingsEncoding encoding)
{
    const QByteArray value = store ? store->ReadString(key, TranslationLength) : QByteArray();
    const QString text = DecodeSettingsText(value, encoding);
    // A value that is one partial character reads as empty, like no value.
    return text.isEmpty() ? QString::fromUtf8(builtIn) : text;
}

QString BuiltInCaption(const char *key)
{
    const auto row = std::find_if(CaptionTable.begin(), CaptionTable.end(),
                                  [&](const CaptionRow &r) { return qstrcmp(r.key, key) == 0; });
    return row == CaptionTable.end() ? QString() : QString::fromUtf8(row->builtIn);
}

QString TranslateCaption(class_init *store, Caption caption)
{
    return TranslateCaption(store, caption, SettingsEncodingOf(store));
}

QString TranslateCaption(class_init *store, Caption caption, SettingsEncoding encoding)
{
    const CaptionRow &row = CaptionTable.at(static_cast<std::size_t>(caption));
    return Translate(store, row.key, row.builtIn, encoding);
}

bool LoadLanguage(class_init *store, const QString &appDirectory, const QString &name)
{
    if (!store)
        return false;
    if (!LanguageFileExists(appDirectory, name)) {
        store->Clear();
        return false;
    }
    return store->Load(appDirectory + WithLocalSeparators(name));
}

bool LanguageFileExists(const QString &appDirectory, const QString &name)
{
    return !name.isEmpty() && QFileInfo(appDirectory + WithLocalSeparators(name)).isFile();
}

bool LanguageMenuPlan::hidesEnglish() const
{
    return std::any_of(entries.cbegin(), entries.cend(),
                       [](const LanguageMenuEntry &e) { return e.hideEnglishAfter; });
}

LanguageMenuPlan ReadLanguageCatalogue(const QString &appDirectory)
{
    LanguageMenuPlan plan;
    const QString path = appDirectory + QLatin1String(CatalogueFileName);
    if (!QFileInfo(path).isFile())
        return plan;

    class_init store;
    store.Load(path); // a catalogue that cannot be loaded reads as empty
    const SettingsEncoding encoding = SettingsEncodingOf(&store);
    const QByteArray defaultName = store.ReadString("DefautltLanguage", CatalogueValueLength);
    QByteArray name = store.ReadString("LanguageName", CatalogueValueLength);
    QByteArray file = store.ReadString("LanguageFile", CatalogueValueLength);
    // Every search that succeeds moves the cursor forward, so the walk ends.
    while (!name.isEmpty() && !file.isEmpty()) {
        LanguageMenuEntry entry;
        entry.name = DecodeSettingsText(name, encoding);
        entry.file = DecodeSettingsText(file, encoding);
        entry.checkAndApply = name == defaultName;
        name = store.ReadNextString("LanguageName", CatalogueValueLength);
        file = store.ReadNextString("LanguageFile", CatalogueValueLength);
        // Tested on the name of the next pass, before the loop knows whether it makes an item.
        entry.hideEnglishAfter = name == "English";
        plan.entries.append(entry);
    }
    return plan;
}
