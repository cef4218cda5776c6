// The play dialog as a program of its own: over a bare desktop, opened at start; the program
// ends when the dialog closes. Lets the end-to-end tests drive the dialog in a real terminal.
#include "app/play_dialog.h"
#include "support/test_app.h"
#include "ui/dialog.h"
#include "ui/event_loop.h"

int main(int argc, char** argv, char** envp)
{
    program_argc = argc;
    program_argv = argv;
    program_envp = envp;
    // The desktop needs one control that keeps the focus.
    static Control keeper;
    keeper.handler = test::recording_handler;
    keeper.rect = Rect{0, 0, 0, 0, 0x07, 0x70};
    test::set_main_controls({&keeper});
    play_dialog.controls[1] = &play_dialog;
    start_ui();
    synchronise_input();
    run_dialog(&play_dialog);
    shut_down(0);
    return 0;
}
