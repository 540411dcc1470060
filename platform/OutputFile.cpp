#include "OutputFile.h"

#include "FileIO.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

struct OutputFile::Staging
{
    std::unique_ptr<QTemporaryFile> file;
    QString target; // the file the commit replaces (the link's target for a link)
};

OutputFile::OutputFile() = default;
OutputFile::~OutputFile() = default;

bool OutputFile::open(const QString &destination)
{
    cancel();
    m_destination = destination;
    if (destination.isEmpty())
        return false;
    auto staging = std::make_unique<Staging>();
    staging->target = ResolveLinks(destination);
    const QFileInfo target(staging->target);
    if (target.isDir())
        return false;
    staging->file = std::make_unique<QTemporaryFile>(target.absolutePath() + QStringLiteral("/.") +
                                                     target.fileName() + QStringLiteral(".XXXXXX"));
    if (!staging->file->open())
        return false;
    m_staging = std::move(staging);
    return true;
}

bool OutputFile::isOpen() const
{
    return m_staging && m_staging->file->isOpen();
}

int OutputFile::handle() const
{
    return isOpen() ? m_staging->file->handle() : -1;
}

bool OutputFile::hasRoomFor(qint64 bytes) const
{
    if (!isOpen())
        return false;
    const qint64 free = FreeSpace(QFileInfo(m_staging->target).absolutePath());
    return free < 0 || free >= bytes;
}

bool OutputFile::commit()
{
    if (!isOpen())
        return false;
    QTemporaryFile &file = *m_staging->file;
    const int fd = file.handle();
    // The new content keeps the destination's permission bits; a new file gets the usual ones.
    struct stat st;
    const QByteArray target = QFile::encodeName(m_staging->target);
    mode_t mode;
    if (::stat(target.constData(), &st) == 0) {
        mode = st.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    if (::fchmod(fd, mode) != 0 || ::fdatasync(fd) != 0)
        return false;
    std::error_code ec;
    std::filesystem::rename(std::filesystem::path(QFile::encodeName(file.fileName()).toStdString()),
                            std::filesystem::path(target.toStdString()), ec);
    if (ec)
        return false;
    file.setAutoRemove(false);
    file.close();
    // Make the rename itself durable.
    const QByteArray dir = QFile::encodeName(QFileInfo(m_staging->target).absolutePath());
    m_staging.reset();
    const int dfd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

void OutputFile::cancel()
{
    m_staging.reset();
}

} // namespace platform
