// Split and verify next to the coreutils on the same 1 GiB file, in the same folder, in one run.
// Prints the best of three wall times of each and their ratio.
//
// Split into parts of 128 MiB, every contender ending with its parts on the disk: the engine
// without a checksum file next to "split -b" and a sync of the parts; the engine with its
// SHA-256 file next to "split -b", sha256sum of the parts and the file, and a sync.
// Verify from the page cache: the parts against a checksum file of the parts next to
// "sha256sum" of the parts; and against the file split wrote (the parts and the joined file)
// next to "sha256sum -c" of it.
//
// Usage: bench_split [folder]   (default: a temporary folder beside the build)

#include "Split.h"
#include "Verify.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

#include <unistd.h>

namespace {

constexpr qint64 kFileSize = qint64(1) << 30;
const QString kPartSize = QStringLiteral("128M");

void makeFile(const QString &path, qint64 size)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        qFatal("cannot create %s", qPrintable(path));
    QByteArray block(1 << 20, Qt::Uninitialized);
    for (qint64 left = size, n = 0; left > 0; left -= block.size(), ++n) {
        for (int i = 0; i < block.size(); ++i)
            block[i] = char((n * 31 + i) % 251);
        f.write(block.constData(), std::min<qint64>(left, block.size()));
    }
}

void warm(const QStringList &files)
{
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (const QString &path : files) {
        QFile f(path);
        if (f.open(QIODevice::ReadOnly))
            while (f.read(buffer.data(), buffer.size()) > 0) {
            }
    }
}

double timeShell(const QString &folder, const QString &script)
{
    QProcess p;
    p.setWorkingDirectory(folder);
    QElapsedTimer t;
    t.start();
    p.start(QStringLiteral("/bin/bash"), {QStringLiteral("-c"), script});
    if (!p.waitForFinished(-1) || p.exitCode() != 0)
        qFatal("shell failed: %s", qPrintable(script));
    return t.nsecsElapsed() / 1e9;
}

double timeSplit(const QString &file, SplitChecksum checksum)
{
    QElapsedTimer t;
    t.start();
    const SplitResult result = SplitFile(SplitJob{file, *ParsePartSize(kPartSize), QString(), checksum}, {});
    if (result.outcome != SplitOutcome::Written)
        qFatal("split failed: %s", qPrintable(SplitResultText(result, SplitWords())));
    return t.nsecsElapsed() / 1e9;
}

double timeVerify(const QStringList &files, qsizetype expectedOk)
{
    QElapsedTimer t;
    t.start();
    const VerifyResult result = VerifyFiles(files, {});
    const double seconds = t.nsecsElapsed() / 1e9;
    if (!result.allMatched() || result.files.size() != expectedOk)
        qFatal("verify failed: %s", qPrintable(VerifyReport(result, VerifyWords(), CheckWords(), true)));
    return seconds;
}

void removeParts(const QString &folder, const QString &pattern)
{
    for (const QString &name : QDir(folder).entryList({pattern}, QDir::Files))
        QFile::remove(folder + u'/' + name);
}

void split(const QString &folder)
{
    const QString file = folder + QStringLiteral("/big");
    warm({file});
    double plain = 1e9, checked = 1e9, coreutils = 1e9, coreutilsChecked = 1e9;
    const QString split = QStringLiteral("split -b %1 -a 3 -d --numeric-suffixes=1 big big.").arg(kPartSize);
    for (int round = 0; round < 3; ++round) {
        ::sync();
        plain = std::min(plain, timeSplit(file, SplitChecksum::None));
        removeParts(folder, QStringLiteral("big.*"));
        ::sync();
        checked = std::min(checked, timeSplit(file, SplitChecksum::Sha256));
        removeParts(folder, QStringLiteral("big.*"));
        ::sync();
        coreutils = std::min(coreutils, timeShell(folder, split + QStringLiteral(" && sync big.*")));
        removeParts(folder, QStringLiteral("big.*"));
        ::sync();
        coreutilsChecked = std::min(
            coreutilsChecked,
            timeShell(folder, split + QStringLiteral(" && sha256sum big.* big > big.sha256 && sync big.*")));
        removeParts(folder, QStringLiteral("big.*"));
    }
    std::printf("%-28s engine %8.3f s   split -b + sync %8.3f s   ratio %5.2f (target 1.10)\n",
                "split 1 GiB, no checksum", plain, coreutils, plain / coreutils);
    std::printf("%-28s engine %8.3f s   split -b + sha256sum + sync %8.3f s   ratio %5.2f   "
                "against split -b + sync %5.2f\n",
                "split 1 GiB, SHA-256 file", checked, coreutilsChecked, checked / coreutilsChecked,
                checked / coreutils);
}

void verify(const QString &folder)
{
    const QString file = folder + QStringLiteral("/big");
    timeSplit(file, SplitChecksum::Sha256);
    QStringList parts;
    for (const QString &name : QDir(folder).entryList({QStringLiteral("big.0*")}, QDir::Files, QDir::Name))
        parts << folder + u'/' + name;
    // The parts alone, in a folder of their own with a checksum file of the parts.
    QDir(folder).mkdir(QStringLiteral("parts"));
    QStringList alone;
    for (const QString &part : parts) {
        alone << folder + QStringLiteral("/parts/") + QFileInfo(part).fileName();
        if (!QFile::link(part, alone.last()))
            qFatal("cannot link the parts");
    }
    timeShell(folder + QStringLiteral("/parts"), QStringLiteral("sha256sum big.0* > big.sha256"));
    warm(parts + QStringList{file});

    double own = 1e9, sums = 1e9, whole = 1e9, check = 1e9;
    for (int round = 0; round < 3; ++round) {
        own = std::min(own, timeVerify(alone, alone.size()));
        sums = std::min(sums, timeShell(folder + QStringLiteral("/parts"),
                                        QStringLiteral("sha256sum big.0* > /dev/null")));
        whole = std::min(whole, timeVerify(parts, parts.size() + 1));
        check = std::min(check, timeShell(folder, QStringLiteral("sha256sum -c big.sha256 > /dev/null")));
    }
    std::printf("%-28s engine %8.3f s   sha256sum %8.3f s   ratio %5.2f (target 1.10)\n",
                "verify 1 GiB of parts", own, sums, own / sums);
    std::printf("%-28s engine %8.3f s   sha256sum -c %8.3f s   ratio %5.2f\n", "verify parts and joined file",
                whole, check, whole / check);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir temp(argc > 1 ? QString::fromLocal8Bit(argv[1]) + QStringLiteral("/bench-split-XXXXXX")
                                : QDir::currentPath() + QStringLiteral("/bench-split-XXXXXX"));
    if (!temp.isValid())
        qFatal("no temporary folder");
    makeFile(temp.filePath(QStringLiteral("big")), kFileSize);
    split(temp.path());
    verify(temp.path());
    return 0;
}
