/*
 * Fills the About window's built-in "Version %1" line with the version number, ignoring any loaded
 * language.
 */
#include "Program.h"

#include "Languages.h"

QString ProgramVersionText()
{
    return BuiltInCaption("FrmAbout.LblVersion").arg(QLatin1String(ProgramVersionNumber));
}
