#include "Merge.h"

#include "FileIO.h"

#include <QFileInfo>

namespace {

QString cannotOpen(const QString &path)
{
    return QStringLiteral("Cannot open file: ") + path + u'.';
}
QString cannotWrite(const QString &path)
{
    return QStringLiteral("Cannot write file: ") + path + u'.';
}

// Large copies go in slices, and every slice's worth of output is handed to the disk at once, so
// the flush before the final rename does not wait for the whole join.
constexpr qint64 kSlice = qint64(64) << 20;

// Copies one source to the output, pumping each time `interval` bytes of this source have gone
// through (never when the interval is 0). unflushed counts output bytes not yet handed to the
// disk, across sources.
platform::CopyStatus copySource(IMergeHost &host, int in, int out, qint64 interval, qint64 &unflushed)
{
    qint64 counter = 0;
    for (;;) {
        const qint64 want = interval > 0 ? std::min(interval - counter, kSlice) : kSlice;
        const platform::CopyResult r = platform::CopyBytes(in, out, want);
        if (r.status != platform::CopyStatus::Ok)
            return r.status;
        unflushed += r.copied;
        if (unflushed >= kSlice) {
            platform::StartWriteback(out);
            unflushed = 0;
        }
        counter += r.copied;
        if (interval > 0 && counter == interval) {
            host.ProcessMessages();
            host.RefreshBar();
            counter = 0;
        }
        if (r.copied < want)
            return platform::CopyStatus::Ok; // the source ended
    }
}

// Puts the staged join in place at destination. When Browse moved the destination to another
// folder during the merge, the join is staged once more there, so the replacement stays atomic.
bool commitTo(platform::StagedOutput &staged, const QString &destination)
{
    const QString target = platform::ResolveLinks(destination);
    if (QFileInfo(target).absolutePath() == QFileInfo(staged.target()).absolutePath()) {
        if (target == staged.target())
            return staged.commit();
    }
    platform::StagedOutput moved;
    if (!moved.open(destination))
        return false;
    if (!platform::CopyFromStart(staged.handle(), moved.handle()))
        return false;
    staged.cancel();
    return moved.commit();
}

MergeOutcome merge(IMergeHost &host)
{
    host.SetPosition(0);

    if (host.SourcePath(1).isEmpty()) {
        host.ShowError(host.NoSourcesMessage());
        host.AddSources();
        return MergeOutcome::MissingSources;
    }
    if (host.Destination().isEmpty()) {
        host.ShowError(host.NoDestinationMessage());
        host.ChooseDestination();
        return MergeOutcome::MissingDestination;
    }

    // Pass 1: every source must open; their sizes set the pump cadence.
    qint64 total = 0;
    int measuredRows = 0;
    for (int row = 1; row <= host.RowCount() - 1; ++row) {
        const QString path = host.SourcePath(row);
        platform::SourceFile source;
        if (!source.open(path)) {
            host.ShowError(cannotOpen(path));
            return MergeOutcome::OpenFailed;
        }
        total += std::max<qint64>(source.size(), 0);
        ++measuredRows;
    }

    // The join is staged beside the destination; a destination that cannot take it, or a disk
    // without room for it, is reported now rather than after all the copying.
    const QString plannedDestination = host.Destination();
    platform::StagedOutput staged;
    if (!staged.open(plannedDestination)) {
        host.SetPosition(0);
        host.ShowError(cannotWrite(plannedDestination));
        return MergeOutcome::WriteFailed;
    }
    const qint64 freeBytes = platform::FreeSpace(QFileInfo(staged.target()).absolutePath());
    if (freeBytes >= 0 && freeBytes < total) {
        host.SetPosition(0);
        host.ShowError(cannotWrite(plannedDestination));
        return MergeOutcome::WriteFailed;
    }

    host.RefreshBar();
    host.SetMax(host.RowCount());
    const qint64 interval = total / 9;

    // Pass 2: copy row by row; the window stays alive through the pump.
    int copiedRows = 0;
    qint64 unflushed = 0;
    for (int row = 1; row <= host.RowCount() - 1; ++row) {
        host.SetPosition(row);
        const QString path = host.SourcePath(row);
        platform::SourceFile source;
        if (!source.open(path)) {
            host.ShowError(cannotOpen(path));
            return MergeOutcome::OpenFailed;
        }
        const platform::CopyStatus status =
            copySource(host, source.handle(), staged.handle(), interval, unflushed);
        if (status == platform::CopyStatus::ReadError) {
            host.ShowError(cannotOpen(path));
            return MergeOutcome::OpenFailed;
        }
        if (status == platform::CopyStatus::WriteError) {
            host.SetPosition(0);
            host.ShowError(cannotWrite(host.Destination()));
            return MergeOutcome::WriteFailed;
        }
        ++copiedRows;
        // Stop sets the bar to 0; with rows still to come, the join is abandoned.
        if (host.Position() == 0) {
            if (row < host.RowCount() - 1)
                return MergeOutcome::Stopped;
            break;
        }
    }
    // Cleared during a pump: fewer rows were joined than were measured.
    if (copiedRows < measuredRows) {
        host.SetPosition(0);
        return MergeOutcome::Stopped;
    }

    const QString destination = host.Destination();
    if (destination.isEmpty() || !commitTo(staged, destination)) {
        host.SetPosition(0);
        host.ShowError(cannotWrite(destination));
        return MergeOutcome::WriteFailed;
    }
    host.SetPosition(0);
    return MergeOutcome::Written;
}

} // namespace

MergeOutcome MergeFiles(IMergeHost &host)
{
    host.RefreshBar();
    try {
        return merge(host);
    } catch (...) {
        host.ShowError(QStringLiteral("EXCEPTION: Cannot handle files."));
        return MergeOutcome::Exception;
    }
}
