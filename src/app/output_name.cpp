#include "app/output_name.h"

#include "app/entry_text.h"
#include "app/open_file_dialog.h"
#include "app/overwrite_question.h"
#include "ui/dialog.h"

std::string open_file_choice()
{
    if (entry_text.size() >= 2 && entry_text[1] == ':')
        return entry_text;
    if (!entry_text.empty() && entry_text[0] == '\\')
        return (open_dir.size() >= 2 && open_dir[1] == ':' ? open_dir.substr(0, 2) : "") + entry_text;
    std::string name = open_dir;
    if (!name.empty() && name.back() != '\\')
        name += '\\';
    return name + entry_text;
}

std::int16_t ask_output_name(std::int16_t index, const std::string& dir, const std::string& offered, std::string& name)
{
    open_dir = dir;
    open_pattern = offered;
    if (run_dialog(&open_file_dialog) != 1)
        return 0;
    name = open_file_choice();
    return may_write_over(index, name) ? 1 : 0;
}
