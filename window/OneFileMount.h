#pragma once
// "Open as one file": the listed parts mounted as one read-only file by a child "didezo mount"
// in a folder of the user's runtime folder, which the window then opens in the file manager.
// A child process, not a thread: FUSE takes over the process's SIGINT, SIGTERM and SIGHUP while
// it serves, and a reader stuck in the mount can hang the process that serves it, never the
// window. The child gets SIGTERM when the window's process dies, and unmounts then too.

#include <QObject>
#include <QStringList>

class QProcess;
class FunctionJob;

class OneFileMount : public QObject
{
    Q_OBJECT

public:
    explicit OneFileMount(QObject *parent = nullptr);
    // Unmounts: SIGTERM to the child, then waits for it a few seconds at most (it unmounts
    // lazily, so a file still open in the mount does not hold it).
    ~OneFileMount() override;

    // Mounts parts, in their order, checked as "didezo mount" checks them (a numbered set with
    // a gap, parts out of order, archive volumes are refused). A set mounted already is told
    // Mounted again; another one is unmounted first.
    void Open(const QStringList &parts);
    // Unmounts the set mounted, if any, and gives up one being started; Ended comes once a
    // child that served a mount has gone.
    void Unmount();
    // Whether a child runs or is being started.
    bool Active() const;
    // The folder that holds the file while mounted, else empty.
    QString MountPoint() const { return m_mounted ? m_folder : QString(); }

    // The program that mounts (tests give the built one); by default this process's own.
    void SetProgram(const QString &program) { m_program = program; }

    // The folder a set of parts is mounted at: "<runtime folder>/didezo/<the joined file's name>",
    // the runtime folder being $XDG_RUNTIME_DIR, else Qt's runtime location.
    static QString FolderFor(const QStringList &parts);
    // The joined file's name: the name the parts were split from, else the first part's.
    static QString FileNameFor(const QStringList &parts);

Q_SIGNALS:
    // The file is there, in folder.
    void Mounted(const QString &folder);
    // Nothing was mounted; reason says why in the words of "didezo mount" (English).
    void Failed(const QString &reason);
    // The child that served a mount has ended: the set is unmounted.
    void Ended();

private:
    void prepare(const QStringList &parts);
    void openNext();
    void startChild();
    void stopChild();
    void childSaid();
    void childEnded();

    QString m_program;
    QStringList m_parts;
    QStringList m_next; // to mount once the set mounted now has gone
    QString m_folder;
    QString m_said; // the child's stderr so far
    QProcess *m_child = nullptr;
    FunctionJob *m_preparing = nullptr;
    bool m_mounted = false;
    bool m_stopping = false; // the child was told to go
};
