#include "RecoveryReport.h"

#include "Dialogs.h"
#include "NativePath.h"

#include <QFutureWatcher>
#include <QWidget>
#include <QtConcurrent/QtConcurrentRun>

void RecoverInBackground(QWidget *window, platform::IDialogs *dialogs, const platform::RecoveryWords *words)
{
    static const QString name = QStringLiteral("RecoveryWatcher");
    if (window->findChild<QObject *>(name, Qt::FindDirectChildrenOnly))
        return;
    using Watcher = QFutureWatcher<QList<platform::Recovered>>;
    auto *watcher = new Watcher(window); // goes with the window, and its report with it
    watcher->setObjectName(name);
    QObject::connect(watcher, &Watcher::finished, window, [=] {
        const QList<platform::Recovered> recovered = watcher->result();
        if (recovered.isEmpty())
            return;
        const bool allFinished = std::all_of(recovered.cbegin(), recovered.cend(), [](const auto &r) {
            return r.kind == platform::Recovered::Kind::Finished;
        });
        const QString text = platform::RecoveryTexts(recovered, *words).join(QStringLiteral("\n\n"));
        dialogs->MessageDlg(window, platform::DisplayPath(text),
                            allFinished ? platform::MsgDlgType::Information : platform::MsgDlgType::Warning);
    });
    watcher->setFuture(QtConcurrent::run(platform::RecoverInterruptedWrites));
}
