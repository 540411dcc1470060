// Runs many merges in a row through the window's handlers in one process and prints the
// resident memory and the open descriptors after the first merge and after the last.
// Usage: soak_merges [merges]   (QT_QPA_PLATFORM=offscreen for a headless run)

#include "Application.h"
#include "FindChild.h"
#include "ScriptedDialogs.h"
#include "UnitDidezo.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProgressBar>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>
#include <unistd.h>

namespace {

long residentKiB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLong() * (sysconf(_SC_PAGESIZE) / 1024) : -1;
}

int openDescriptors()
{
    return int(QDir(QStringLiteral("/proc/self/fd"))
                   .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)
                   .size());
}

bool writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    const int merges = argc > 1 ? std::max(1, atoi(argv[1])) : 200;

    QTemporaryDir dir;
    platform::SetExecutableDirectory(dir.path());
    QStringList sources;
    QByteArray expected;
    for (int i = 0; i < 5; ++i) {
        const QByteArray data = QByteArray(64 * 1024 * (i + 1), char('a' + i));
        sources << dir.filePath(QStringLiteral("src%1").arg(i));
        if (!writeFile(sources.last(), data))
            return 2;
        expected += data;
    }
    const QString out = dir.filePath(QStringLiteral("out"));

    ScriptedDialogs dialogs;
    TFrmDidezo window(nullptr, &dialogs);
    window.show();
    // Progress reports the window handled while the joins ran.
    int reports = 0;
    QObject::connect(window.Job(), &MergeJob::Progressed, [&] { ++reports; });

    long firstRss = 0, secondRss = 0;
    int firstFds = 0;
    int failures = 0;
    for (int i = 0; i < merges; ++i) {
        // The whole cycle a user goes through: Clear, Add, Browse, Merge.
        window.BtnClearClick();
        dialogs.openAnswers << sources;
        dialogs.saveAnswers << out;
        window.BtnAddClick();
        window.BtnBrowseClick();
        window.BtnMergeClick();
        while (window.Merging())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QFile f(out);
        if (!f.open(QIODevice::ReadOnly) || f.readAll() != expected || !dialogs.boxes.isEmpty() ||
            child<QProgressBar>(window, "PrbStatus")->value() != 0)
            ++failures;
        if (i == 0) {
            firstRss = residentKiB();
            firstFds = openDescriptors();
        } else if (i == 1) {
            secondRss = residentKiB(); // the second merge still warms caches up once
        }
    }
    const long lastRss = residentKiB();
    const int lastFds = openDescriptors();
    std::printf("merges %d (failed %d), progress reports %d\n", merges, failures, reports);
    std::printf("after first: rss %ld KiB, fds %d\n", firstRss, firstFds);
    std::printf("after second: rss %ld KiB\n", secondRss);
    std::printf("after last:  rss %ld KiB, fds %d\n", lastRss, lastFds);
    std::printf("growth: rss %+ld KiB, fds %+d\n", lastRss - firstRss, lastFds - firstFds);
    return failures == 0 && lastFds <= firstFds ? 0 : 1;
}
