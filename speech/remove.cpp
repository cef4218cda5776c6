// remove: unloads the speech driver.
#include <cstdio>

#include "driver_mark.h"

int main()
{
    // With no mark there is nothing to remove, and exit status 1 tells a script so.
    if (!speech::driver_loaded()) {
        std::fputs("remove: the SBTALKER speech driver is not loaded\n", stderr);
        return 1;
    }
    speech::remove_driver();
    std::puts("SBTALKER speech driver removed");
    return 0;
}
