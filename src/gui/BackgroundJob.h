#pragma once
// Long operations (indexing, demultiplexing) run on a worker thread while the window's event loop
// keeps running: the window repaints and takes Stop, Escape and cancel meanwhile. Progress from
// the worker reaches the progress display through queued calls on the window's thread.

#include <QObject>
#include <QPointer>
#include <atomic>
#include <chrono>
#include <functional>

#include "stream/Mpeg2Unit.h"

namespace fw {

class TProgressPanel;

// Runs work on a new thread and returns when it has finished, running the window's events in the
// meantime. Only one job runs at a time; Busy() tells whether one does.
void RunInBackground(const std::function<void()>& work);
bool BackgroundJobBusy();

// A parser observer for a worker thread: start notices become a caption and a new total on the
// progress display, progress notices move its bar (at most every 50 ms, the display itself moves
// at most every 500 ms); the answer is the display's cancel request.
TParserObserver ObserverFor(TProgressPanel* panel);

} // namespace fw
