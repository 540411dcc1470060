#pragma once
// Waiting for a child process to take over a signal, so that a test sends it only once the
// signal means what the test means by it.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QThread>

#include <csignal>

// Waits until process pid handles SIGINT itself (its SigCgt mask in /proc has the bit): from
// then on Ctrl+C is a stop request, not the end of the process. False when the process is gone
// or never takes it (within a minute).
inline bool handlesSigint(qint64 pid)
{
    for (int tries = 0; tries < 6000; ++tries) {
        QFile status(QStringLiteral("/proc/%1/status").arg(pid));
        if (!status.open(QIODevice::ReadOnly))
            return false;
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith("SigCgt:") && (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (SIGINT - 1)) & 1)
                return true;
        QThread::msleep(10);
    }
    return false;
}
