// cardkit join and trim: the workbench's voice file editing from the command line. Ctrl-C stops
// a job as Esc does in the workbench: nothing is left behind.
#include <cstdio>

#include "cardkit/cardkit.h"
#include "cardkit/input_file.h"
#include "cardkit/output_file.h"
#include "cardkit/texts.h"
#include "pc/card/file_streams.h"
#include "sound/voc_edit.h"

namespace cardkit {

namespace {

using namespace sound;

std::string error_text(const VocEdit& job, const OutputFile& out)
{
    const std::string file = job.error_file.empty() ? shown_name(out.name) : shown_name(job.error_file);
    switch (job.error) {
    case EditError::none: break;
    case EditError::open_input: return "cannot open " + file;
    case EditError::not_voice: return file + ": not a Creative Voice File";
    case EditError::read_input: return "cannot read " + file;
    case EditError::create_output: return "cannot create " + file;
    case EditError::write_output: return "cannot write " + file;
    case EditError::disk_full: return file + ": disk full";
    case EditError::output_is_input: return file + " is one of the inputs; the output must be another file";
    case EditError::stopped: return "stopped";
    }
    return "";
}

// Runs a job started into `out` to its end and puts the output in place.
int run_job(VocEdit& job, OutputFile& out, const std::string& done)
{
    catch_interrupts();
    while (voc_edit_step(job)) {
        if (interrupted)
            voc_edit_stop(job);
    }
    if (job.error != EditError::none)
        return fail(error_text(job, out));
    if (const std::string problem = output_finish(out); !problem.empty())
        return fail(problem);
    // The voice file itself may be what goes to standard output.
    std::fprintf(out.name == "-" ? stderr : stdout, "%s, %.2f seconds\n", done.c_str(), job.seconds);
    return 0;
}

// Opens the output and holds the inputs that cannot seek: "" or why not.
std::string prepare(OutputFile& out, const std::string& output, const std::vector<std::string>& inputs, bool force)
{
    if (std::string problem = output_open(out, output, force, inputs, OutputAccess::seek); !problem.empty())
        return problem;
    return hold_edit_inputs(inputs);
}

} // namespace

int join_command(const Arguments& args)
{
    const std::vector<std::string> inputs(args.files.begin() + 1, args.files.end());
    OutputFile out;
    if (const std::string problem = prepare(out, args.files[0], inputs, args.has("--force")); !problem.empty())
        return fail(problem);
    VocEdit job;
    voc_join_into(job, edit_files(), inputs, pc::card::host_stream(out.fd));
    return run_job(job, out, std::to_string(inputs.size()) + " files joined");
}

int trim_command(const Arguments& args)
{
    double from = 0;
    double to = edit_end;
    for (auto [option, value] : {std::pair{"--from", &from}, std::pair{"--to", &to}}) {
        const std::string* text = args.value(option);
        if (text && !decimal_number(*text, 0, 1e9, *value))
            return fail(std::string(option) + " takes a number of seconds");
    }
    if (from >= to)
        return fail("--from must come before --to");
    OutputFile out;
    if (const std::string problem = prepare(out, args.files[1], {args.files[0]}, args.has("--force")); !problem.empty())
        return fail(problem);
    VocEdit job;
    voc_trim_into(job, edit_files(), args.files[0], pc::card::host_stream(out.fd), from, to);
    return run_job(job, out, "1 file trimmed");
}

} // namespace cardkit
