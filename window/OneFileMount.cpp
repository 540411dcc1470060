#include "OneFileMount.h"

#include "FunctionJob.h"
#include "NativePath.h"
#include "PartSets.h"
#include "Paths.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>

#include <cerrno>
#include <csignal>
#include <cstring>

#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// How long the window's end waits for the child to unmount and go.
constexpr int EndWaitMs = 5000;

// What the child prints on stderr once the mount is in place.
QString mountedLine(const QString &name, const QString &folder)
{
    return QStringLiteral("didezo: %1 mounted at %2 ").arg(name, folder);
}

// Takes away the folder of the last mount when it is empty, and makes folder (and the folder
// of mounts it lies in), if need be: empty, or why it could not be made.
QString makeFolder(const QString &last, const QString &folder)
{
    if (!last.isEmpty())
        ::rmdir(platform::EncodePath(last).constData());
    if (folder.isEmpty())
        return {};
    for (const QString &made : {platform::SplitPath(folder).folder, folder}) {
        if (::mkdir(platform::EncodePath(made).constData(), 0700) != 0 && errno != EEXIST)
            return QStringLiteral("cannot make the folder %1: %2")
                .arg(made, QString::fromLocal8Bit(std::strerror(errno)));
    }
    return {};
}

} // namespace

OneFileMount::OneFileMount(QObject *parent)
    : QObject(parent), m_program(QCoreApplication::applicationFilePath())
{
}

OneFileMount::~OneFileMount()
{
    if (!m_child || m_child->state() == QProcess::NotRunning)
        return;
    m_child->disconnect(this);
    m_child->terminate();
    if (!m_child->waitForFinished(EndWaitMs)) {
        m_child->kill();
        QProcess::execute(QStringLiteral("fusermount3"),
                          {QStringLiteral("-u"), QStringLiteral("-z"), m_folder});
    }
    if (!m_folder.isEmpty())
        ::rmdir(platform::EncodePath(m_folder).constData());
}

QString OneFileMount::FileNameFor(const QStringList &parts)
{
    if (parts.isEmpty())
        return {};
    QSet<QString> siblings;
    for (const QString &part : parts)
        siblings.insert(platform::FileNameOf(part));
    const std::optional<PartName> name = ParsePartName(platform::FileNameOf(parts.first()), siblings);
    return name ? PartSetWholeName(*name) : platform::FileNameOf(parts.first());
}

QString OneFileMount::FolderFor(const QStringList &parts)
{
    QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty())
        runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return runtime + QStringLiteral("/didezo/") + FileNameFor(parts);
}

bool OneFileMount::Active() const
{
    return m_preparing || (m_child && m_child->state() != QProcess::NotRunning);
}

void OneFileMount::Open(const QStringList &parts)
{
    if (parts.isEmpty())
        return;
    if (m_mounted && parts == m_parts) {
        Q_EMIT Mounted(m_folder);
        return;
    }
    // One at a time: the set asked for last is mounted once the one before has gone.
    if (Active()) {
        m_next = parts;
        stopChild();
        return;
    }
    m_parts = parts;
    prepare(parts);
}

// On a thread: takes away the last mount's folder and makes the folder for parts (Qt's runtime
// folder may have to be made too), then mounts there; without parts, only tidies up.
void OneFileMount::prepare(const QStringList &parts)
{
    const QString last = std::exchange(m_folder, QString());
    m_preparing = FunctionJob::Start(
        this,
        [last, parts] {
            const QString folder = parts.isEmpty() ? QString() : FolderFor(parts);
            return std::pair(folder, makeFolder(last, folder));
        },
        [this](const std::pair<QString, QString> &made) {
            m_preparing = nullptr;
            m_folder = made.first;
            if (m_folder.isEmpty() || !made.second.isEmpty()) {
                if (!made.second.isEmpty())
                    Q_EMIT Failed(made.second);
                return openNext();
            }
            // Given up, or another set asked for, in the meantime: the folder goes again.
            if (m_parts.isEmpty() || !m_next.isEmpty())
                return prepare({});
            startChild();
        });
}

void OneFileMount::openNext()
{
    if (!m_next.isEmpty())
        Open(std::exchange(m_next, {}));
}

void OneFileMount::startChild()
{
    m_said.clear();
    m_stopping = false;
    m_child = new QProcess(this);
    m_child->setStandardOutputFile(QProcess::nullDevice());
    // Ends with the window's process, however that ends, and unmounts then.
    m_child->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    connect(m_child, &QProcess::readyReadStandardError, this, &OneFileMount::childSaid);
    connect(m_child, &QProcess::finished, this, &OneFileMount::childEnded);
    connect(m_child, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            childEnded();
    });
    m_child->start(m_program,
                   QStringList{QStringLiteral("mount"), QStringLiteral("--name"), FileNameFor(m_parts)}
                       << m_parts << m_folder);
}

void OneFileMount::childSaid()
{
    m_said += QString::fromLocal8Bit(m_child->readAllStandardError());
    if (!m_mounted && m_said.contains(mountedLine(FileNameFor(m_parts), m_folder))) {
        m_mounted = true;
        Q_EMIT Mounted(m_folder);
    }
}

void OneFileMount::childEnded()
{
    QProcess *child = std::exchange(m_child, nullptr);
    if (!child)
        return;
    m_said += QString::fromLocal8Bit(child->readAllStandardError());
    const QString started = child->error() == QProcess::FailedToStart ? child->errorString() : QString();
    child->deleteLater();
    const bool wasMounted = std::exchange(m_mounted, false);
    // The mount's folder goes, once empty.
    prepare({});
    if (wasMounted) {
        Q_EMIT Ended();
        return;
    }
    if (m_stopping) // stopped before it was in place, for another set
        return;
    QString reason = started.isEmpty() ? m_said.trimmed() : m_program + QStringLiteral(": ") + started;
    // Its lines start with the program's name, which the window's box need not repeat.
    reason.remove(QRegularExpression(QStringLiteral("^didezo: "), QRegularExpression::MultilineOption));
    if (reason.isEmpty())
        reason = QStringLiteral("didezo mount ended with status %1.").arg(child->exitCode());
    Q_EMIT Failed(reason);
}

void OneFileMount::Unmount()
{
    m_next.clear();
    m_parts.clear();
    stopChild();
}

void OneFileMount::stopChild()
{
    if (m_child && m_child->state() != QProcess::NotRunning) {
        m_stopping = true;
        m_child->terminate();
    }
}
