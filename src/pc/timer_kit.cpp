#include "pc/timer_kit.h"

void timer_kit_restore()
{
    // No fast clock runs: the host's clock was never taken.
}

void timer_kit_close()
{
    // Channel 0 is the host's own timer, already at its standard rate; the kit holds no table.
}
