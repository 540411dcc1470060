#pragma once
// A small file system mounted on a folder for one test (a tmpfs of a few KiB makes a full disk),
// unmounted when dropped. Mounting needs root with the right to mount; tests skip without it.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <sys/mount.h>

class TestMount
{
public:
    TestMount() = default;
    TestMount(const TestMount &) = delete;
    TestMount &operator=(const TestMount &) = delete;
    ~TestMount()
    {
        if (m_mounted)
            ::umount2(m_target.constData(), MNT_DETACH);
    }

    // Mounts a file system of type ("tmpfs") with options ("size=256k") on folder.
    bool mount(const QString &folder, const char *type, const char *options)
    {
        m_target = QFile::encodeName(folder);
        m_mounted = ::mount("didezo-test", m_target.constData(), type, 0, options) == 0;
        return m_mounted;
    }

private:
    QByteArray m_target;
    bool m_mounted = false;
};
