// Didezo joins files: start-up of the program and its two windows.

#include "FileIO.h"
#include "JoinCommand.h"
#include "UnitAbout.h"
#include "UnitDidezo.h"

#include <QApplication>
#include <QMessageBox>

#include <cstring>
#include <exception>

namespace {

// Shows what escaped a command in a box titled with the program's title, and carries on.
void ShowException(const std::exception *e)
{
    QMessageBox::critical(nullptr, QApplication::applicationDisplayName(),
                          e ? QString::fromLocal8Bit(e->what()) : QStringLiteral("Unknown error."));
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

} // namespace

int main(int argc, char *argv[])
{
    platform::IgnoreFileSizeLimitSignal();
    // "didezo join ..." joins without a window.
    if (argc > 1 && std::strcmp(argv[1], "join") == 0)
        return RunJoinCommand(argc, argv);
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
