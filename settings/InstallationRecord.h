#pragma once
// The record of the installation, rewritten at every start: where the program lives, its
// catalogue, its version, how many earlier starts were counted and when it last started.

#include <QDateTime>
#include <QLocale>
#include <QString>

// Name of the record inside InstallationFolder().
inline constexpr char InstallationRecordName[] = "Installation.ini";

// The folder shared by the program's installations: the generic data folder, then
// "Corvane/Didezo/", created when missing. Ends in "/". Empty when the data folder is unknown,
// the folder cannot be created, or the way to it passes a symbolic link that neither this
// process's user nor root made in a folder of theirs (platform::OpenOwnFolder).
QString InstallationFolder();

// Date and time as the user's locale writes them: the short date, then, unless hour, minute and
// second are all 0, a blank and the long time without the time-zone name.
QString DateTimeToStr(const QDateTime &dateTime, const QLocale &locale = QLocale());

// Rewrites the record with exactly these entries, in order: InstallationDirectory (appDirectory,
// with its trailing separator), LanguageFile ("Languages.ini"), Version, ProgramRuns (the stored
// count plus one, wrapping from the largest qint32 to the smallest; 0 without a record) and
// LastRun (DateTimeToStr of now). Entries added by hand are dropped. A symbolic link in the
// record's place is followed only when this process's user owns the link and its folder, and
// one on the way to it as InstallationFolder says. Never
// reports to the user; true when the record was written.
bool RecordInstallation(const QString &appDirectory, const QDateTime &now = QDateTime::currentDateTime());
