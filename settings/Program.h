#pragma once
// What the program says of itself: its version and its maker's addresses. The installation
// record, the About window and the command line all take them from here.

// Declared only: the constants need no Qt, and the program's start prints them without it.
class QString;

// The program's name, as its window title and its notifications give it.
inline constexpr char ProgramName[] = "Corvane Didezo";
// The version number and its date.
inline constexpr char ProgramVersionNumber[] = "1.606 (30.05.2008)";
inline constexpr char MakerMailAddress[] = "info@corvane.example";
inline constexpr char MakerWebAddress[] = "www.corvane.example";

// The version line in English, "Version 1.606 (30.05.2008)": the About window's line as the
// caption table gives it built in.
QString ProgramVersionText();
