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
#include <cstdlib>
#include <cstring>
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

// While the application object starts: a platform that cannot start (a display named but not
// there) ends the program with the line above rather than Qt's abort; its own warnings about the
// platform are left out, they would only repeat it.
QtMessageHandler g_previousHandler = nullptr;
void startupMessages(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtFatalMsg) {
        std::fputs(NoDisplayText().toLocal8Bit().constData(), stderr);
        std::_Exit(UsageErrorStatus);
    }
    if (context.category && std::strncmp(context.category, "qt.qpa", 6) == 0)
        return;
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}

} // namespace

// Called by the program (launcher.cpp) once it knows a window is wanted and may find a display:
// the command line has been read there, and anything else answered.
extern "C" Q_DECL_EXPORT int DidezoMain(int argc, char *argv[])
{
    platform::IgnoreFileSizeLimitSignal();
    const CommandLine commandLine = ParseCommandLine(ArgumentsOf(argc, argv));
    g_previousHandler = qInstallMessageHandler(startupMessages);
    TApplication app(argc, argv);
    qInstallMessageHandler(g_previousHandler);
    app.setApplicationName(QStringLiteral("Didezo"));
    app.setApplicationDisplayName(QStringLiteral("Didezo"));
    app.setOrganizationName(QStringLiteral("Corvane"));
    app.setDesktopFileName(QStringLiteral("didezo"));
    // The window's menu bar is its own, never the desktop's (TFrmDidezo::createMenus): no need
    // to ask the desktop over D-Bus whether it offers one.
    QApplication::setAttribute(Qt::AA_DontUseNativeMenuBar);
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
