// Didezo joins files: start-up of the program and its two windows.

#include "CommandLine.h"
#include "FileIO.h"
#include "Languages.h"
#include "UnitAbout.h"
#include "UnitDidezo.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>
#include <exception>

namespace {

// Shows what escaped a command in a box titled with the program's title, and carries on.
void ShowException(const std::exception *e)
{
    QString text = e ? QString::fromLocal8Bit(e->what()) : QString();
    if (text.isEmpty() && FrmDidezo)
        text = FrmDidezo->UnknownErrorText();
    if (text.isEmpty()) // before the window speaks a language
        text = BuiltInCaption("FrmMain.m_aMUnknownError");
    QMessageBox::critical(nullptr, QApplication::applicationDisplayName(), text);
}

class TApplication : public QApplication
{
public:
    using QApplication::QApplication;

    bool notify(QObject *receiver, QEvent *event) override
    {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception &e) {
            ShowException(&e);
        } catch (...) {
            ShowException(nullptr);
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

int main(int argc, char *argv[])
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
        print(stdout, VersionLine() + u'\n');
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
    try {
        TFrmDidezo mainWindow;
        FrmDidezo = &mainWindow;
        TFrmAbout about(&mainWindow);
        FrmAbout = &about;
        mainWindow.OpenFiles(commandLine.files);
        mainWindow.show();
        const int rc = app.exec();
        FrmAbout = nullptr;
        FrmDidezo = nullptr;
        return rc == 0 ? 0 : rc;
    } catch (const std::exception &e) {
        ShowException(&e);
    } catch (...) {
        ShowException(nullptr);
    }
    return 0;
}
