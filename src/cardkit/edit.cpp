// cardkit join and trim: the workbench's voice file editing from the command line. Ctrl-C stops
// a job as Esc does in the workbench: nothing is left behind.
#include <sys/stat.h>

#include <cstdio>

#include "cardkit/cardkit.h"
#include "pc/card/file_streams.h"
#include "sound/voc_edit.h"

namespace cardkit {

namespace {

using namespace pc::card;
using namespace sound;

// Words the job's error for fail, with the file the job itself blames, which may be an input or
// the output. run_job asks only when there is an error, so the empty text is not printed.
std::string error_text(const VocEdit& job)
{
    const std::string& file = job.error_file;
    switch (job.error) {
    case EditError::none: break;
    case EditError::open_input: return "cannot open " + file;
    case EditError::not_voice: return file + ": not a Creative Voice File";
    case EditError::read_input: return "cannot read " + file;
    case EditError::create_output: return "cannot create " + file;
    case EditError::write_output: return "cannot write " + file;
    case EditError::disk_full: return file + ": disk full";
    case EditError::output_is_input: return file + " is the file being trimmed";
    case EditError::stopped: return "stopped";
    }
    return "";
}

// Drives a job that has already been started to its end. done is the front of the success line, as
// in "3 files joined, 12.50 seconds".
int run_job(VocEdit& job, const std::string& done)
{
    catch_interrupts();
    while (voc_edit_step(job)) {
        // Stopping does not leave the loop: the job is stepped until it says it has ended, so its
        // own ending still runs. The flag stays set, so the stop may be asked for more than once.
        if (interrupted)
            voc_edit_stop(job);
    }
    if (job.error != EditError::none)
        return fail(error_text(job));
    std::printf("%s, %.2f seconds\n", done.c_str(), job.seconds);
    return 0;
}

// Any failure of stat counts as no file being there.
bool refused(const std::string& output, bool force)
{
    struct stat st{};
    return !force && ::stat(output.c_str(), &st) == 0;
}

int refuse(const std::string& output) { return fail(output + " exists (--force writes over it)"); }

} // namespace

int join_command(const std::string& output, const std::vector<std::string>& inputs, bool force)
{
    // Tested before the job starts, so a refusal leaves the existing file untouched.
    if (refused(output, force))
        return refuse(output);
    VocEdit job;
    voc_join_start(job, host_edit_files(), inputs, output);
    return run_job(job, std::to_string(inputs.size()) + " files joined");
}

int trim_command(const std::string& input, const std::string& output, double from, double to, bool force)
{
    // Equal times are refused too, as they would keep no sound.
    if (from >= to)
        return fail("--from must come before --to");
    if (refused(output, force))
        return refuse(output);
    VocEdit job;
    voc_trim_start(job, host_edit_files(), input, output, from, to);
    return run_job(job, "1 file trimmed");
}

} // namespace cardkit
