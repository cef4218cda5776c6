#include "sound/voc_edit_work.h"

// Joining voice files. Each input's blocks are copied as they stand. What one input's blocks leave
// in force at its end (a repeat without its end, a type-8 block's settings) is closed there, and
// an input whose first sound is a continuation block finds no sound of the inputs before it to
// continue, so that every input sounds in the joined file as it does on its own.

namespace sound::editing {

namespace {

// True when the input's first sound block (from where the reader stands) is a type-2
// continuation, which on its own continues nothing.
bool starts_with_continuation(VocReader& r)
{
    const std::int64_t first = r.offset;
    bool continuation = false;
    std::uint8_t head[4];
    while (voc_read_raw(r, head, 4) == 4 && head[0] != 0 && head[0] <= 9) {
        const std::uint32_t length = head[1] | (head[2] << 8) | (head[3] << 16);
        if (head[0] == 2)
            continuation = true;
        if (head[0] == 2 || (head[0] == 1 && length >= 2) || (head[0] == 9 && length >= 12))
            break;
        if (!voc_seek(r, r.offset + length))
            break;
    }
    voc_seek(r, first);
    return continuation;
}

bool start_part(VocEdit& job)
{
    EditState& s = *job.state;
    if (!open_input(job, job.inputs[s.part]))
        return false;
    if (s.codec_written && starts_with_continuation(s.reader))
        out_block(s.out, 1, {0, 0xFF}); // sound of no codec: a continuation that follows is skipped
    s.repeat_open = false;
    s.extension_pending = false;
    return true;
}

// The end of an input's blocks; false (and the job ended) when it was not read to its end.
bool end_part(VocEdit& job)
{
    EditState& s = *job.state;
    if (s.reader.failed) {
        finish(job, EditError::read_input, job.inputs[s.part]);
        return false;
    }
    if (s.repeat_open) {
        out_block(s.out, 6, {0, 0}); // a section played once, then its end: the repeat is over
        out_block(s.out, 7, {});
    }
    if (s.extension_pending) {
        out_block(s.out, 1, {0, 0}); // sound of no samples takes up the type-8 block's settings
        s.codec_written = true;
    }
    s.inputs_done += s.input_length;
    close_input(s, job.files);
    ++s.part;
    return true;
}

// Closes the block being copied and notes what it leaves in force, by the bytes it really has.
void end_block(EditState& s)
{
    out_close_block(s.out);
    s.block_open = false;
    switch (s.block_type) {
    case 1:
        if (s.block_copied >= 2) {
            s.extension_pending = false;
            s.codec_written = true;
        }
        break;
    case 9: s.codec_written = s.codec_written || s.block_copied >= 12; break;
    case 6: s.repeat_open = s.repeat_open || s.block_copied >= 2; break;
    case 7: s.repeat_open = false; break;
    case 8: s.extension_pending = s.extension_pending || s.block_copied >= 4; break;
    default: break;
    }
}

} // namespace

bool join_some(VocEdit& job)
{
    EditState& s = *job.state;
    VocReader& r = s.reader;
    for (std::size_t budget = edit_step_budget; budget > 0 && s.out.error == 0;) {
        if (!s.input_open) {
            if (s.part == job.inputs.size())
                return true;
            if (!start_part(job))
                return false;
        }
        if (s.block_open && s.block_left > 0) {
            const std::size_t wanted = std::min<std::size_t>({s.block_left, s.bytes.size(), budget});
            const std::size_t n = voc_read_raw(r, s.bytes.data(), wanted);
            out_data(s.out, s.bytes.data(), n);
            s.block_left -= static_cast<std::uint32_t>(n);
            s.block_copied += static_cast<std::uint32_t>(n);
            budget -= std::min(budget, std::max<std::size_t>(n, 1));
            if (n < wanted) { // the input ends inside the block: the block ends there too
                end_block(s);
                if (!end_part(job))
                    return false;
            }
            continue;
        }
        if (s.block_open)
            end_block(s);
        std::uint8_t head[4];
        const std::size_t n = voc_read_raw(r, head, 4);
        if (n == 0 || head[0] == 0 || head[0] > 9 || n < 4) {
            // The terminator, the end of the data, or bytes that are no block.
            if (!end_part(job))
                return false;
            continue;
        }
        s.block_type = head[0];
        s.block_left = head[1] | (head[2] << 8) | (head[3] << 16);
        s.block_copied = 0;
        s.block_open = true;
        out_open_block(s.out, s.block_type, nullptr, 0);
        budget -= std::min<std::size_t>(budget, 4);
    }
    return false;
}

} // namespace sound::editing
