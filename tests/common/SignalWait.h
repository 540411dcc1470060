#pragma once
// Waiting for a child process to take over a signal, so that a test sends it only once the
// signal means what the test means by it.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QThread>

#include <csignal>

// Waits until process pid handles signal itself (its SigCgt mask in /proc has the bit): from
// then on SIGINT (Ctrl+C) or SIGTERM is a stop request, not the end of the process. False when
// the process is gone or never takes it (within a minute).
inline bool handlesSignal(qint64 pid, int signal)
{
    for (int tries = 0; tries < 6000; ++tries) {
        QFile status(QStringLiteral("/proc/%1/status").arg(pid));
        if (!status.open(QIODevice::ReadOnly))
            return false;
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith("SigCgt:") && (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (signal - 1)) & 1)
                return true;
        QThread::msleep(10);
    }
    return false;
}

inline bool handlesSigint(qint64 pid)
{
    return handlesSignal(pid, SIGINT);
}

// Whether process pid ignores signal now (its SigIgn mask in /proc has the bit).
inline bool ignoresSignal(qint64 pid, int signal)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("SigIgn:"))
            return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (signal - 1)) & 1;
    return false;
}
