/*
 * Runs the Open File dialog on the caller's directory and pattern, then asks before an existing
 * file is accepted; name is already set when that answer is No.
 */
#include "app/output_name.h"

#include "app/open_file_dialog.h"
#include "app/overwrite_question.h"
#include "ui/dialog.h"

std::int16_t ask_output_name(std::int16_t index, const std::string& dir, const std::string& offered, std::string& name)
{
    open_dir = dir;
    open_pattern = offered;
    if (run_dialog(&open_file_dialog) != 1)
        return 0;
    name = accepted_name();
    return may_write_over(index, name) ? 1 : 0;
}
