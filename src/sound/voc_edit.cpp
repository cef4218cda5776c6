/*
 * Runs a join, trim or measure job as a state machine: voc_edit_step moves it from check to work,
 * then through measure_output if something was written, to done. The start functions only store
 * the request and make a fresh EditState; no file is touched before the first step. A started job
 * ends through finish, which settles the new file and records the error. The reader and clock in
 * EditState serve first for the input and then for the output read back.
 */
#include "sound/voc_edit_work.h"

#include <utility>

namespace sound {

namespace editing {

// Clearing the flag makes a second call do nothing, so finish can call this whether or not a step
// has already closed the input.
void close_input(EditState& s, const EditFiles& files)
{
    if (s.input_open)
        files.close(s.input);
    s.input_open = false;
}

void finish(VocEdit& job, EditError error, const std::string& file)
{
    EditState& s = *job.state;
    close_input(s, job.files);
    job.error_file = file;
    if (s.out_open && !s.temp.empty()) {
        // Closing comes before replacing: a close that reports lost data turns success into
        // write_output, so an incomplete file never takes the output's place. An error passed in
        // is kept.
        const bool closed = job.files.close(s.out.stream);
        if (error == EditError::none && !closed)
            error = EditError::write_output;
        if (error == EditError::none && !job.files.replace(s.temp, job.output))
            error = EditError::create_output;
        // Also reached when the close or replace just above failed, so the temporary file does not
        // stay behind.
        if (error != EditError::none)
            job.files.remove(s.temp);
        if (error != EditError::none && file.empty())
            job.error_file = job.output;
    }
    s.out_open = false;
    job.error = error;
    s.phase = Phase::done;
}

bool open_input(VocEdit& job, const std::string& name)
{
    EditState& s = *job.state;
    if (!job.files.open(name, s.input, s.input_length)) {
        finish(job, EditError::open_input, name);
        return false;
    }
    // Set before the header is read, so that finish closes the stream when the file turns out not
    // to be a voice file.
    s.input_open = true;
    const VocOpen opened = voc_open(s.reader, s.input);
    s.reader.length = s.input_length;
    switch (opened) {
    case VocOpen::ok: return true;
    case VocOpen::not_voice: finish(job, EditError::not_voice, name); return false;
    case VocOpen::read_error: finish(job, EditError::read_input, name); return false;
    }
    return false;
}

} // namespace editing

namespace {

using namespace editing;

EditError output_error(WriteError code)
{
    return code == WRITE_DISK_FULL ? EditError::disk_full : EditError::write_output;
}

// Every input is a voice file, and there is somewhere to write: checked before anything is
// written. False when the job has ended.
bool check(VocEdit& job)
{
    EditState& s = *job.state;
    // Opening every input first means a bad third file ends a join before any output is created.
    // The summed lengths are what voc_edit_progress divides by.
    for (const std::string& name : job.inputs) {
        if (!open_input(job, name))
            return false;
        s.inputs_length += s.input_length;
        close_input(s, job.files);
    }
    if (s.kind == Kind::measure)
        return true;
    // Here temp stays empty and out_open false, so finish neither closes nor removes the caller's
    // stream.
    if (job.output.empty()) {
        out_start(s.out, job.scratch);
        return true;
    }
    if (s.kind == Kind::trim && job.files.same(job.inputs[0], job.output)) {
        finish(job, EditError::output_is_input, job.output);
        return false;
    }
    if (!job.files.create(job.output, s.temp, s.out.stream)) {
        finish(job, EditError::create_output, job.output);
        return false;
    }
    s.out_open = true;
    out_start(s.out, s.out.stream);
    return true;
}

// Measuring: the frames counted as playback would decode them, without decoding them.

bool measure_some(EditState& s)
{
    VocReader& r = s.reader;
    Clock& c = s.clock;
    for (std::size_t budget = edit_step_budget; budget > 0;) {
        if (r.data_left > 0) {
            const std::size_t n = voc_skip_data(r, budget);
            const auto frames = static_cast<std::int64_t>(voc_count_frames(r.decoder, n));
            c.frames += frames;
            r.sound_since_repeat = r.sound_since_repeat || frames > 0;
            // Charging at least 1 ends the loop even if nothing was skipped, and the min keeps the
            // unsigned budget from wrapping below zero.
            budget -= std::min(budget, std::max<std::size_t>(n, 1));
            continue;
        }
        std::int32_t marker = -1;
        switch (voc_next_block(r, marker)) {
        case VocBlock::end: return true;
        // A changed rate closes the stretch: 11025 frames at 11025 Hz, then 4000 at 8000 Hz, give
        // start 1.0 and a total of 1.5 seconds. An unchanged rate just goes on counting.
        case VocBlock::sound: clock_rate(c, r.rate, 0, edit_end); break;
        case VocBlock::silence:
            clock_rate(c, r.silence_rate, 0, edit_end);
            c.frames += r.silence_left;
            r.silence_left = 0;
            r.sound_since_repeat = true;
            break;
        case VocBlock::marker:
        case VocBlock::text: break;
        }
        // Blocks cost budget too, so one step passes at most 262144 of them even when they hold no
        // data.
        budget -= std::min<std::size_t>(budget, 4);
    }
    return false;
}

// Starts measuring what was written, read back from the output itself.
void measure_output(VocEdit& job)
{
    EditState& s = *job.state;
    // Start again from zero, or the output's length would be added to the time the clock already
    // shows.
    s.clock = Clock{};
    const ByteStream stream = s.out.stream;
    if (stream.seek(stream.context, 0) != 0 || voc_open(s.reader, stream) != VocOpen::ok) {
        finish(job, EditError::write_output, job.output);
        return;
    }
    s.reader.length = s.out.buffered_at;
    s.reader.endless_once = true;
    s.phase = Phase::measure_output;
}

void start(VocEdit& job, Kind kind, const EditFiles& files, std::vector<std::string> inputs)
{
    job.files = files;
    job.inputs = std::move(inputs);
    job.error = EditError::none;
    job.error_file.clear();
    job.seconds = 0;
    job.state = std::make_shared<EditState>();
    job.state->kind = kind;
}

} // namespace

void voc_join_start(VocEdit& job, const EditFiles& files, std::vector<std::string> inputs, std::string output)
{
    job.output = std::move(output);
    start(job, Kind::join, files, std::move(inputs));
}

void voc_join_into(VocEdit& job, const EditFiles& files, std::vector<std::string> inputs, ByteStream scratch)
{
    job.scratch = scratch;
    // The empty output name is what makes check choose job.scratch.
    voc_join_start(job, files, std::move(inputs), "");
}

void voc_trim_start(VocEdit& job, const EditFiles& files, std::string input, std::string output, double from,
                    double to)
{
    job.output = std::move(output);
    job.from = from;
    job.to = to;
    start(job, Kind::trim, files, {std::move(input)});
}

void voc_trim_into(VocEdit& job, const EditFiles& files, std::string input, ByteStream scratch, double from,
                   double to)
{
    job.scratch = scratch;
    voc_trim_start(job, files, std::move(input), "", from, to);
}

void voc_measure_start(VocEdit& job, const EditFiles& files, std::string input)
{
    job.output.clear();
    start(job, Kind::measure, files, {std::move(input)});
}

bool voc_edit_step(VocEdit& job)
{
    if (!job.state)
        return false;
    EditState& s = *job.state;
    switch (s.phase) {
    case Phase::check:
        if (!check(job))
            return false;
        s.phase = Phase::work;
        // Check closed the input again, so trim and measure reopen it here; a join enters the work
        // phase with none open.
        if (s.kind != Kind::join && !open_input(job, job.inputs[0]))
            return false;
        s.reader.keep_texts = s.kind == Kind::trim;
        s.reader.endless_once = true;
        return true;
    case Phase::work: {
        bool done = false;
        switch (s.kind) {
        case Kind::join: done = join_some(job); break;
        case Kind::trim: done = trim_some(job); break;
        case Kind::measure: done = measure_some(s); break;
        }
        // The piece of work may have ended the job itself; a second finish would overwrite its
        // error.
        if (s.phase == Phase::done)
            return false;
        if (s.out.error != 0) {
            finish(job, output_error(s.out.error), job.output);
            return false;
        }
        if (s.reader.failed) {
            finish(job, EditError::read_input, job.inputs[0]);
            return false;
        }
        if (!done)
            return true;
        if (s.kind == Kind::measure) {
            job.seconds = clock_seconds(s.clock);
            finish(job, EditError::none);
            return false;
        }
        close_input(s, job.files);
        out_finish(s.out);
        // Finishing the output can fail as well, so its error is looked at once more before
        // reading back.
        if (s.out.error != 0) {
            finish(job, output_error(s.out.error), job.output);
            return false;
        }
        measure_output(job);
        return s.phase != Phase::done;
    }
    case Phase::measure_output:
        if (!measure_some(s))
            return true;
        // The file being read is the job's own output, so a failed read counts as write_output,
        // not read_input.
        if (s.reader.failed) {
            finish(job, EditError::write_output, job.output);
            return false;
        }
        job.seconds = clock_seconds(s.clock);
        // Only this call puts the new file in the output's place, after it has been read back to
        // its end.
        finish(job, EditError::none);
        return false;
    case Phase::done: return false;
    }
    return false;
}

double voc_edit_progress(const VocEdit& job)
{
    if (!job.state)
        return 0;
    const EditState& s = *job.state;
    switch (s.phase) {
    case Phase::check: return 0;
    case Phase::done: return 1;
    case Phase::measure_output: return 0.99;
    case Phase::work: break;
    }
    // With a known end, time is the measure: 12 seconds passed of a cut ending at 30 gives 0.4.
    // The cap of 0.99 keeps 1 for finished jobs.
    if (s.kind == Kind::trim && job.to != edit_end && job.to > 0)
        return std::clamp(clock_seconds(s.clock) / job.to, 0.0, 0.99);
    if (s.inputs_length <= 0)
        return 0;
    // The reader's offset counts only while its input is open: 1000 bytes done plus offset 500, of
    // 4000, gives 0.375.
    const double done = static_cast<double>(s.inputs_done + (s.input_open ? s.reader.offset : 0));
    return std::clamp(done / static_cast<double>(s.inputs_length), 0.0, 0.99);
}

void voc_edit_stop(VocEdit& job)
{
    // A finished job keeps its outcome, and one never started is left alone.
    if (job.state && job.state->phase != Phase::done)
        finish(job, EditError::stopped);
}

EditError voc_edit_run(VocEdit& job)
{
    while (voc_edit_step(job)) {
    }
    return job.error;
}

} // namespace sound
