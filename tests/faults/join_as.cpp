// Runs one join from the command line, so a test can run it as another user (root passes every
// permission check; an ordinary user does not):
//   join_as DESTINATION SOURCE...
// Prints "outcome <name>" and, when the join failed, "error <text>" and "reason <text>".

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

    SourceList Sources() override { return {sources, 0}; }
    quint64 SourcesRevision() override { return 0; }
    QString Destination() override { return destination; }
    std::stop_token StopToken() override { return {}; }
    std::optional<QString> BeginPutInPlace() override { return destination; }
    void Progress(const MergeProgress &) override {}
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
    case MergeOutcome::MissingParts:
        return "MissingParts";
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
    if (args.isEmpty()) {
        std::fputs("usage: join_as DESTINATION SOURCE...\n", stderr);
        return 2;
    }
    ConsoleHost host;
    host.destination = args.takeFirst();
    host.sources = args;
    const MergeResult result = MergeFiles(host);
    std::printf("outcome %s\n", OutcomeName(result.outcome));
    if (result.outcome == MergeOutcome::OpenFailed || result.outcome == MergeOutcome::WriteFailed ||
        result.outcome == MergeOutcome::Exception) {
        std::printf("error %s\n",
                    EnglishMergeError(result.error, result.errorPath).toLocal8Bit().constData());
        if (const QString reason = ReasonText(result.reason); !reason.isEmpty())
            std::printf("reason %s\n", reason.toLocal8Bit().constData());
    }
    return 0;
}
