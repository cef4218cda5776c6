// Rendering voice and music files to sound files, one at a time or many at once.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "cardkit/input_file.h"
#include "cardkit/output_file.h"
#include "cardkit/sound_out.h"
#include "pc/card/resampler.h"

namespace cardkit {

struct RenderOptions {
    int rate = 44100;
    bool native = false;
    pc::card::DacMode dac = pc::card::DacMode::clean;
    SoundFormat format = SoundFormat::wav;
    std::string oplog;
};

// How a render's output is opened: FLAC goes back to the start of what it wrote.
OutputAccess render_access(const RenderOptions& o);

// The sound of one voice or music file into `out`, the FM chip's register writes into `oplog`
// where one is given: "" or the one line that says why not.
std::string render_file(InputFile& in, OutputFile& out, const RenderOptions& o, std::FILE* oplog);

// Renders every file into `dir` under its own base name, `jobs` at once, with a progress line
// on a terminal; a file that fails gets one line and the others go on. The exit status.
int render_batch(const std::vector<std::string>& files, const std::string& dir, const RenderOptions& o, int jobs);

} // namespace cardkit
