/*
 * Decides whether a file may be written, asking the user only when one of that name can be opened
 * for reading. The test handle is closed before the question appears, so the file is not held open
 * when the caller writes it.
 */
#include "app/overwrite_question.h"

#include "app/wrapped_message.h"
#include "controls/message_box.h"
#include "pc/dos/dos.h"

namespace {

bool file_exists(const std::string& name)
{
    const int handle = pc::dos::open_file(name, pc::dos::ACCESS_READ);
    if (handle < 0)
        return false;
    pc::dos::close_file(handle);
    return true;
}

} // namespace

Overwrite ask_overwrite(std::int16_t index, const std::string& name)
{
    if (!file_exists(name))
        return Overwrite::no_file;
    const std::string question = "File " + name + " already exits, record over?";
    return message_box_wrapped(index, question, "Warning !", BUTTONS_YES_NO) == ANSWER_YES ? Overwrite::agreed
                                                                                           : Overwrite::refused;
}

bool may_write_over(std::int16_t index, const std::string& name)
{
    // Both no_file and agreed permit writing.
    return ask_overwrite(index, name) != Overwrite::refused;
}
