// The timing kit's two operations the workbench calls: giving the PC clock back from the kit's
// fast clock, and closing the kit, which leaves the interval timer's channel 0 at its standard
// 18.2 ticks a second. The host keeps its own time and the program never starts the fast
// clock, so on a host system both have nothing to do.
#pragma once

void timer_kit_restore();
void timer_kit_close();
