// The facts about a voice or music file that more than one command prints: the codecs a voice
// file's sound uses, and how long a music file plays in the workbench.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "sound/cmf_file.h"

namespace cardkit {

// The codecs of a voice file (one bit per VocCodec), as a JSON array or a list for reading
// ("none" when there are none).
std::string codec_list(std::uint16_t codecs, bool json);
// The seconds a music file of `size` bytes, its header checked, plays for: its events walked
// through the FM driver's sequencer at the rate its timer ticks for the file.
double music_seconds(const std::uint8_t* image, std::size_t size, const sound::CmfHeader& header);

} // namespace cardkit
