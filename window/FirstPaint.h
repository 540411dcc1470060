#pragma once
// Work a window leaves until it is on screen, so that nothing it can do later delays its
// first paint.

#include <functional>

class QWidget;

// Runs work once, right after window's first paint: queued behind the expose that paints it,
// or a second after the call should none come (a window started minimised). Nothing runs when
// window is gone first. Called once window has its native window (from its show event, say).
void AfterFirstPaint(QWidget *window, std::function<void()> work);
