// Rendering voice and music files to sound files, one at a time or many at once.
#pragma once

#include <cstdio>
#include <string>

#include "cardkit/input_file.h"
#include "cardkit/output_file.h"

namespace cardkit {

struct RenderOptions {
    int rate = 44100;
    bool native = false;
    std::string oplog;
};

// The sound of one voice or music file into `out`, the FM chip's register writes into `oplog`
// where one is given: "" or the one line that says why not.
std::string render_file(InputFile& in, OutputFile& out, const RenderOptions& o, std::FILE* oplog);

} // namespace cardkit
