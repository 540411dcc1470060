// Times the window's start (construction, then the first show, which runs FormShow) with the
// shipped catalogue and with a catalogue of 10,000 languages whose default is a 10 MiB binary
// language file. Prints milliseconds; used by scripts/start-time.

#include "Application.h"
#include "ScriptedDialogs.h"
#include "UnitDidezo.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// True only when the file opened with truncation and every byte was written; a short write counts
// as a failure.
bool writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
}

// Milliseconds of the constructor and of the first show, best of a few runs.
std::pair<double, double> timeStart(const QString &folder)
{
    // Points the window at this folder, so the catalogue it loads while starting comes from there.
    platform::SetExecutableDirectory(folder);
    // Both figures start far above any real timing, so the first run always replaces them through
    // std::min.
    double construct = 1e9, show = 1e9;
    for (int run = 0; run < 3; ++run) {
        ScriptedDialogs dialogs;
        QElapsedTimer timer;
        timer.start();
        TFrmDidezo window(nullptr, &dialogs);
        const double built = timer.nsecsElapsed() / 1e6;
        window.show();
        // The time to show is measured from the end of construction: total elapsed minus built.
        const double shown = timer.nsecsElapsed() / 1e6 - built;
        // Each figure keeps its own best of three runs, so construct and show may come from
        // different runs.
        construct = std::min(construct, built);
        show = std::min(show, shown);
    }
    return {construct, show};
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);

    QTemporaryDir shipped;
    // The shipped language files are copied from beside the test binary; whether each copy
    // succeeded is not checked.
    const QString languages = QCoreApplication::applicationDirPath();
    for (const char *name : {"Languages.ini", "English.txt", "Deutsch.txt", "Francais.txt"})
        QFile::copy(languages + u'/' + QLatin1String(name), shipped.filePath(QLatin1String(name)));

    QTemporaryDir heavy;
    QByteArray big(10 << 20, 'x');
    quint32 x = 1;
    // A fixed seed gives the same bytes on every run. NUL, Ctrl-Z and the double quote become 'x',
    // so the settings text does not end before the caption appended below.
    for (char &c : big) {
        x = x * 1103515245u + 12345u;
        const char b = char(x >> 24);
        c = (b == '\0' || b == '\x1a' || b == '"') ? 'x' : b;
    }
    big += "\r\n  FrmMain.BtnMerge=\"Join\"\r\n";
    QByteArray catalogue = "  DefautltLanguage=\"Heavy\"\r\n";
    for (int i = 0; i < 10000; ++i)
        catalogue += "  LanguageName=\"Language " + QByteArray::number(i) + "\"\r\n  LanguageFile=\"Lang" +
                     QByteArray::number(i) + ".txt\"\r\n";
    // The heavy language comes last, after 10,000 named ones whose files are never written.
    catalogue += "  LanguageName=\"Heavy\"\r\n  LanguageFile=\"Big.bin\"\r\n";
    // Exit code 2 marks a setup failure, apart from 1, which means too slow.
    if (!writeFile(heavy.filePath("Big.bin"), big) || !writeFile(heavy.filePath("Languages.ini"), catalogue))
        return 2;

    const auto [shippedBuild, shippedShow] = timeStart(shipped.path());
    const auto [heavyBuild, heavyShow] = timeStart(heavy.path());
    std::printf("shipped catalogue:            constructor %8.1f ms, FormShow %8.1f ms\n", shippedBuild,
                shippedShow);
    std::printf("10,000 languages, 10 MiB file: constructor %8.1f ms, FormShow %8.1f ms\n", heavyBuild,
                heavyShow);
    // Only the heavy catalogue is judged: its constructor plus first show must stay under 1000 ms.
    return heavyBuild + heavyShow < 1000 ? 0 : 1;
}
