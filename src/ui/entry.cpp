// voxbench: the entry point.
#include "ui/application.h"
#include "ui/event_loop.h"

int main(int argc, char** argv, char** envp)
{
    program_argc = argc;
    program_argv = argv;
    program_envp = envp;
    if (const int status = answer_command_line(argc, argv); status >= 0)
        return status;
    set_up_dialog_tables();
    start_ui();
    synchronise_input();
    main_window.result = 0;
    run_event_loop(&main_window.result);
    // shut_down ends the process itself for every code but SUSPEND_CODE, so the return below is
    // reached only when the result's low word is 111.
    shut_down(static_cast<std::int16_t>(main_window.result & 0xFFFF));
    return 0;
}
