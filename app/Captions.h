#pragma once
// The windows' captions from the caption table, in the language a language store holds.

#include "Languages.h"

#include <QByteArray>
#include <QHash>
#include <QStringList>

class QObject;
class QWidget;

// The texts a window keeps for later use (messages, words of the progress line, column
// headers), by the names the caption table's targets give them.
using TextTargets = QHash<QByteArray, QString *>;

// Sets what the user reads on object: a menu's title, the text of an action, a button or a
// label, a panel's caption, a window's title. False for any other object.
bool SetCaptionOf(QObject *object, const QString &text);

// Applies every row of the caption table whose key starts with prefix ("FrmMain.") to form:
// the text goes to the text of texts the target names, else to the caption of the control of
// form that bears the target as object name (form itself when it bears it). Returns the
// targets found nowhere, which leave their English text on screen. O(rows × controls).
QStringList ApplyCaptions(QWidget *form, const char *prefix, const TextTargets &texts, class_init *store,
                          SettingsEncoding encoding);
