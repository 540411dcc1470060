// Runs one join from the command line, so a test can run it as another user (root passes every
// permission check; an ordinary user does not):
//   join_as [--browse-at PUMP NEW_DESTINATION] DESTINATION SOURCE...
// Prints "outcome <name>" and one "error <text>" line per error shown. Pumps come only with the
// bytes (every ninth of the total), so --browse-at chooses a new destination at an exact point.

#include "Merge.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

namespace {

class ConsoleHost : public IMergeHost
{
public:
    QStringList sources;
    QString destination;
    int browseAt = 0;
    QString browseTo;
    QStringList errors;

    int SourceCount() override { return int(sources.size()); }
    QString Source(int index) override { return sources.value(index); }
    quint64 SourcesRevision() override { return 0; }
    QString Destination() override { return destination; }
    bool StopRequested() override { return false; }
    void ProcessMessages() override
    {
        if (++m_pumps == browseAt)
            destination = browseTo;
    }
    void ShowProgress(const MergeProgress &) override {}
    void ShowError(MergeError error, const QString &path) override
    {
        errors << EnglishMergeError(error, path);
    }
    void AddSources() override {}
    void ChooseDestination() override {}

private:
    int m_pumps = 0;
};

const char *OutcomeName(MergeOutcome outcome)
{
    switch (outcome) {
    case MergeOutcome::Written:
        return "Written";
    case MergeOutcome::MissingSources:
        return "MissingSources";
    case MergeOutcome::MissingDestination:
        return "MissingDestination";
    case MergeOutcome::OpenFailed:
        return "OpenFailed";
    case MergeOutcome::WriteFailed:
        return "WriteFailed";
    case MergeOutcome::Stopped:
        return "Stopped";
    case MergeOutcome::ChecksumMismatch:
        return "ChecksumMismatch";
    case MergeOutcome::Exception:
        break;
    }
    return "Exception";
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    ConsoleHost host;
    if (args.size() >= 3 && args.first() == QLatin1String("--browse-at")) {
        host.browseAt = args.at(1).toInt();
        host.browseTo = args.at(2);
        args = args.mid(3);
    }
    if (args.isEmpty()) {
        std::fputs("usage: join_as [--browse-at PUMP NEW_DESTINATION] DESTINATION SOURCE...\n", stderr);
        return 2;
    }
    host.destination = args.takeFirst();
    host.sources = args;
    MergeOptions options;
    options.pumpInterval = std::chrono::hours(1);
    const MergeResult result = MergeFiles(host, options);
    std::printf("outcome %s\n", OutcomeName(result.outcome));
    for (const QString &error : std::as_const(host.errors))
        std::printf("error %s\n", error.toLocal8Bit().constData());
    return 0;
}
