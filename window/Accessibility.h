#pragma once
// What assistive technology reads of the windows: a name for every control, the progress bar's
// line as its value, the logo as a link that can be followed.

class QWidget;

// Gives names to the controls of the main window, and of the About window that is a child of
// it, that show no text of their own; a control that shows a caption is named by it, so its
// name follows the language. Installs, once, the accessible views of the windows' own
// controls: a panel's caption, a picture that opens a page, a progress bar's line. Called once
// the main window is built, and again once its About window is.
void MakeAccessible(QWidget *mainWindow);
