// The workbench with the record dialog open over its main window from the start; the program
// ends when the dialog closes. It lets the end-to-end tests reach the dialog in a real terminal
// through nothing but the dialog's own keys.
#include "app/open_file_dialog.h"
#include "app/record_dialog.h"
#include "ui/application.h"
#include "ui/dialog.h"
#include "ui/event_loop.h"

int main(int argc, char** argv, char** envp)
{
    program_argc = argc;
    program_argv = argv;
    program_envp = envp;
    set_up_dialog_tables();
    record_dialog.controls[1] = &record_dialog;
    open_file_dialog.controls[1] = &open_file_dialog;
    start_ui();
    synchronise_input();
    run_dialog(&record_dialog);
    shut_down(0);
    return 0;
}
