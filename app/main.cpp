// Didezo joins files: start-up of the program's two windows, in a module of their own that the
// program loads when it shows them (launcher.cpp).

#include "CommandLine.h"
#include "FileIO.h"
#include "Languages.h"
#include "Program.h"
#include "ShellInfo.h"
#include "UnitDidezo.h"

#include <QApplication>
#include <QMessageBox>
#include <QScopeGuard>

#include <cstdio>
#include <exception>

namespace {

// Shows what escaped a command in a box titled with the program's title, and carries on. The
// window, while there is one, gives the text of a failure that names itself nowhere.
void ShowException(const std::exception *e, const TFrmDidezo *window)
{
    QString text = e ? QString::fromLocal8Bit(e->what()) : QString();
    if (text.isEmpty() && window)
        text = window->UnknownErrorText();
    if (text.isEmpty()) // before the window speaks a language
        text = BuiltInCaption("FrmMain.m_aMUnknownError");
    QMessageBox::critical(nullptr, QApplication::applicationDisplayName(), text);
}

class TApplication : public QApplication
{
public:
    using QApplication::QApplication;

    // The main window while it lives.
    const TFrmDidezo *window = nullptr;

    bool notify(QObject *receiver, QEvent *event) override
    {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception &e) {
            ShowException(&e, window);
        } catch (...) {
            ShowException(nullptr, window);
        }
        return false;
    }
};

void print(std::FILE *stream, const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

} // namespace

// Called by the program (launcher.cpp) once it knows a window is wanted; also answers --help
// and --version.
extern "C" Q_DECL_EXPORT int DidezoMain(int argc, char *argv[])
{
    platform::IgnoreFileSizeLimitSignal();
    // Sub-commands ("didezo join ...") run without a window and read the rest of the line
    // their own way.
    if (const std::optional<int> status = RunSubCommand(argc, argv))
        return *status;

    const QStringList arguments = ArgumentsOf(argc, argv);
    const CommandLine commandLine = ParseCommandLine(arguments);
    switch (commandLine.action) {
    case CommandLine::Action::Help:
        print(stdout, CommandLineUsage());
        return 0;
    case CommandLine::Action::Version:
        print(stdout, CommandLineVersion() + u'\n');
        return 0;
    case CommandLine::Action::Error:
        print(stderr, commandLine.error + u'\n' + CommandLineUsage());
        return UsageErrorStatus;
    case CommandLine::Action::Start:
        break;
    }

    TApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Didezo"));
    app.setApplicationDisplayName(QStringLiteral("Didezo"));
    app.setOrganizationName(QStringLiteral("Corvane"));
    app.setDesktopFileName(QStringLiteral("didezo"));
    // Before any box or icon shows, so that every box of the session has the same icons.
    platform::ChooseIconTheme();
    try {
        TFrmDidezo mainWindow;
        app.window = &mainWindow;
        const QScopeGuard forget([&app] { app.window = nullptr; });
        mainWindow.OpenFiles(commandLine.files);
        mainWindow.show();
        return app.exec();
    } catch (const std::exception &e) {
        ShowException(&e, nullptr);
    } catch (...) {
        ShowException(nullptr, nullptr);
    }
    return 0;
}
