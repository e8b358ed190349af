#pragma once
// Program start: splash, main window load, first activation (the main loop), end.

namespace kv {

class frmMain;
class frmRA3Splash;

// Runs the program with the given main window and splash; returns when the loop ends.
int Run_Program(frmMain& main, frmRA3Splash& splash);

}  // namespace kv
