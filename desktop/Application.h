#pragma once
// The application services that long work relies on: dispatching pending messages and where
// the executable lives; and the language of Qt's own texts.

#include <QString>

#include <functional>

namespace platform {

// Dispatches every window message waiting in the queue, then returns.
void ProcessMessages();

// The directory of the running executable, with a trailing separator. Links to the
// executable are resolved, so a link in bin/ still finds the files beside the real program.
QString ExecutableDirectory();
// Makes ExecutableDirectory() answer dir instead (tests use a folder of their own); an empty
// text restores the real answer.
void SetExecutableDirectory(const QString &dir);

// Opens a URL ("mailto:..." or a web address) with the user's program for it. Returns at once
// and never reports; a test may replace the opener.
void OpenUrl(const QString &url);
void SetUrlOpener(std::function<void(const QString &)> opener);
// Opens a local folder in the user's file manager, as its file:// URL through OpenUrl (and so
// through the same opener).
void OpenFolder(const QString &path);

// Gives Qt's own texts (standard buttons, the file dialogs, the edit menus) the language of
// locale, such as "de" or "pt_BR", from Qt's installed translations, in place of the language
// set before; open windows follow at once. An empty locale, or one Qt has no translation for,
// leaves them English. True when a translation was loaded. Needs the application object.
bool UseQtTranslation(const QString &locale);

} // namespace platform
