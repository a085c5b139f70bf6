#pragma once
// The main frame's side of the scheduler: the host that gives the schedule
// the frame's panes, its idle kick, its monitors and owner, the data
// server's end-of-day state and the entitlement files; and the schedule's
// making and end with the frame.
#include <memory>

class ZevMdiFrame;
class Schedule;

namespace app {

// Makes the program's schedule for the frame (the file read, the tick
// started) and installs its host; null when the frame already has one.
void makeFrameSchedule(ZevMdiFrame* frame);
// Saves the universe files and frees the schedule (nothing when none).
void endFrameSchedule();
// The monitor windows come into sight with the frame after it was
// minimised (they are made hidden while it is).
void showFrameMonitors(ZevMdiFrame* frame);
// True when the frame must stay open: a scheduled event runs (or the
// schedule is busy); the user is told why.
bool scheduleKeepsFrameOpen(ZevMdiFrame* frame);

}  // namespace app
