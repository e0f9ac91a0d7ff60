// VelloQuin: the window program. Start-up, then the window until it is closed.

#include "window/window_program.h"

int main(int argc, char** argv) { return velloquin::run_window_program(argc, argv); }
