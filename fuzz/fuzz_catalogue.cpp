// The language catalogue reader on arbitrary Languages.ini files, then the captions read from
// the same bytes taken as a language file.

#include "FuzzCheck.h"
#include "Languages.h"
#include "class_init.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir dir;
    static const QString appDirectory = dir.path() + u'/';
    {
        QFile file(appDirectory + QString::fromLatin1(CatalogueFileName));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }

    const LanguageMenuPlan plan = ReadLanguageCatalogue(appDirectory);
    for (const LanguageMenuEntry &entry : plan.entries)
        FUZZ_CHECK(!entry.name.isEmpty() && !entry.file.isEmpty());

    class_init store;
    if (LoadLanguage(&store, appDirectory, QString::fromLatin1(CatalogueFileName))) {
        for (int i = 0; i < CaptionCount; ++i)
            FUZZ_CHECK(!TranslateCaption(&store, static_cast<Caption>(i)).isEmpty());
    }
    return 0;
}
