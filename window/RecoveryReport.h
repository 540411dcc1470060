#pragma once
// The window's side of finishing interrupted writes in place: the work runs off the GUI thread,
// and what it did shows in one box once it is done.

#include "InterruptedWrites.h"

class QWidget;
namespace platform {
class IDialogs;
}

// Starts RecoverInterruptedWrites on a thread of its own, once per window. When it has done
// anything, dialogs shows its report over window in the words then in force (words lives as long
// as window). Nothing shows when window is gone first; closing window waits for the recovery.
void RecoverInBackground(QWidget *window, platform::IDialogs *dialogs, const platform::RecoveryWords *words);
