/*
 * Turns a set of codec bits into text, and a music file's events into a playing time.
 */
#include "cardkit/sound_facts.h"

#include <vector>

#include "cardkit/texts.h"
#include "pc/card/cmf_sequencer.h"
#include "pc/card/music_time.h"
#include "sound/voc_reader.h"

namespace cardkit {

std::string codec_list(std::uint16_t codecs, bool json)
{
    std::string list;
    // Bit c stands for codec c, so 0b101 lists codecs 0 and 2; bits from VocCodec::unsupported up
    // are passed over.
    for (unsigned c = 0; c < static_cast<unsigned>(sound::VocCodec::unsupported); ++c) {
        if (!(codecs & (1u << c)))
            continue;
        const char* name = sound::voc_codec_name(static_cast<sound::VocCodec>(c));
        list += (list.empty() ? "" : json ? "," : ", ") + (json ? quoted(name) : std::string(name));
    }
    return json ? "[" + list + "]" : list.empty() ? "none" : list;
}

double music_seconds(const std::uint8_t* image, std::size_t size, const sound::CmfHeader& header)
{
    const double clock = pc::card::fm_tick_rate(header.ticks_per_second);
    // The events run from music_offset to the image's end, so that offset must not exceed size.
    return pc::card::seq_duration(std::vector<std::uint8_t>(image + header.music_offset, image + size), clock,
                                  sound::cmf_tempo_base(header));
}

} // namespace cardkit
