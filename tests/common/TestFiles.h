#pragma once
// Small file helpers shared by the tests that write sources and check what a join left.

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

// Writes data as the whole content of path; fails the test when it cannot.
inline void write(const QString &path, const QByteArray &data)
{
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    QCOMPARE(f.write(data), data.size());
}

// The whole content of path, or "<missing>" when it cannot be read.
// The SHA-256 of bytes in lower-case hex, from Qt: a second opinion beside the program's own.
inline QString sha256(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

inline QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Bytes that differ from position to position, so a shifted or repeated block shows.
inline QByteArray pattern(int size, int seed)
{
    QByteArray data(size, Qt::Uninitialized);
    quint32 x = 2654435761u * quint32(seed + 1);
    for (int i = 0; i < size; ++i) {
        x = x * 1103515245u + 12345u;
        data[i] = char(x >> 24);
    }
    return data;
}

// Writes contents[i] into folder under name with %1 replaced by i; the paths in that order.
inline QStringList writeFiles(const QString &folder, const QString &name, const QList<QByteArray> &contents)
{
    QStringList paths;
    for (qsizetype i = 0; i < contents.size(); ++i) {
        paths << QDir(folder).filePath(name.arg(i));
        write(paths.last(), contents[i]);
    }
    return paths;
}

// Everything in a folder but the names given: what a failed or stopped join left behind.
inline QStringList leftovers(const QString &folder, const QStringList &expected)
{
    QStringList names =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &name : expected)
        names.removeAll(name);
    return names;
}

// The files in a folder whose names start with a dot: staged joins left behind, whatever else
// the folder holds.
inline QStringList stagedLeftovers(const QString &folder)
{
    return QDir(folder)
        .entryList(QDir::Files | QDir::Hidden | QDir::System)
        .filter(QRegularExpression(QStringLiteral("^\\.")));
}

// Removes the files in folder whose names are no valid UTF-8: QTemporaryDir cannot.
inline void removeByteNames(const QString &folder)
{
    DIR *dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return;
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (QString::fromUtf8(name).toUtf8() != name)
            ::unlinkat(::dirfd(dir), entry->d_name, 0);
    }
    ::closedir(dir);
}
