/*
 * Runs one voice file job at a time: a start function sets up the shared job on the DOS layer's
 * files, editor_step moves it on until it returns 0, and the outcome is then read from the same
 * job. is_voice_file stands apart, with a reader of its own, and leaves the job alone.
 */
#include "app/voice_editor.h"

#include <cmath>

#include "controls/text_fit.h"
#include "pc/card/file_streams.h"
#include "pc/dos/files.h"
#include "sound/voc_edit.h"
#include "sound/voc_reader.h"

namespace {

using sound::EditError;

// Each start works on this one object, so the outcome of a job must be read before the next
// begins.
sound::VocEdit job;

// A file name in a message is kept short enough for the box to fit the screen.
constexpr std::size_t longest_name_shown = 50;

} // namespace

void editor_join(const std::vector<std::string>& inputs, const std::string& output)
{
    sound::voc_join_start(job, pc::card::dos_edit_files(), inputs, output);
}

void editor_trim(const std::string& input, const std::string& output, double from, double to)
{
    sound::voc_trim_start(job, pc::card::dos_edit_files(), input, output, from, to);
}

// The handle stays the caller's to close, as play_stretch does when the job fails.
void editor_trim_into(const std::string& input, std::int16_t handle, double from, double to)
{
    sound::voc_trim_into(job, pc::card::dos_edit_files(), input, pc::card::dos_stream(handle), from, to);
}

void editor_measure(const std::string& input)
{
    sound::voc_measure_start(job, pc::card::dos_edit_files(), input);
}

std::int16_t editor_step()
{
    return sound::voc_edit_step(job) ? 1 : 0;
}

std::int16_t editor_percent()
{
    // Rounded down, so 100 appears only when the progress reaches 1: 0.996 gives 99.
    return static_cast<std::int16_t>(std::floor(100 * sound::voc_edit_progress(job)));
}

void editor_stop()
{
    sound::voc_edit_stop(job);
}

std::int16_t editor_succeeded()
{
    return job.error == EditError::none ? 1 : 0;
}

std::int16_t editor_stopped()
{
    return job.error == EditError::stopped ? 1 : 0;
}

void editor_error_text(std::string& text)
{
    const std::string name = fit_text(job.error_file, longest_name_shown);
    switch (job.error) {
    // A stopped job has no message either, so an empty text alone does not tell success from a
    // stop; editor_stopped does.
    case EditError::none:
    case EditError::stopped: text.clear(); break;
    case EditError::open_input: text = "Open " + name + " file error"; break;
    case EditError::not_voice: text = name + " is not a voice file"; break;
    case EditError::read_input: text = "Read " + name + " file error"; break;
    case EditError::create_output: text = "Create " + name + " file error"; break;
    case EditError::write_output: text = "Write " + name + " file error"; break;
    case EditError::disk_full: text = "Disk Full error"; break;
    case EditError::output_is_input: text = "The trimmed file cannot replace " + name; break;
    }
}

double editor_seconds()
{
    return job.seconds;
}

std::int16_t is_voice_file(const std::string& name)
{
    const int handle = pc::dos::open_file(name, pc::dos::ACCESS_READ);
    if (handle < 0)
        return 0;
    sound::VocReader reader;
    const bool voice = sound::voc_open(reader, pc::card::dos_stream(handle)) == sound::VocOpen::ok;
    // Closed whatever voc_open found, since the answer is already in voice.
    pc::dos::close_file(handle);
    return voice ? 1 : 0;
}
