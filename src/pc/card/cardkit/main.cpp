// cardkit: checks the sound set-up and drives the card kit from the command line.
//   cardkit status
//   cardkit play FILE
//   cardkit record FILE --rate HZ [--seconds S]
//   cardkit render FILE -o OUT.wav [--rate HZ] [--native] [--oplog LOG]
//   cardkit encode IN OUT.voc --codec C [--rate HZ] [--channels 1|2] [--force]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "cardkit.h"
#include "pc/card/audio_output.h"

namespace cardkit {

int fail(const std::string& message)
{
    std::fprintf(stderr, "cardkit: %s\n", message.c_str());
    return 1;
}

FileKind file_kind(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return FileKind::unreadable;
    char head[20] = {};
    in.read(head, sizeof head);
    // A short file sets the stream's fail state but gcount still tells how many bytes arrived, so
    // each signature is compared only when the file is long enough to hold it.
    if (in.gcount() >= 20 && std::memcmp(head, "Creative Voice File\x1A", 20) == 0)
        return FileKind::voice;
    if (in.gcount() >= 4 && std::memcmp(head, "CTMF", 4) == 0)
        return FileKind::music;
    return FileKind::other;
}

} // namespace cardkit

namespace {

constexpr const char* usage =
    "usage: cardkit status | play FILE | record FILE --rate HZ [--seconds S] | "
    "render FILE -o OUT.wav [--rate HZ] [--native] [--oplog LOG] | "
    "encode IN OUT.voc --codec C [--rate HZ] [--channels 1|2] [--force]";

// Accepts text only when strtod consumes it to the end, so "8000x" fails. Empty text needs its own
// test because its end also reads as '\0', and a NaN fails both range comparisons. The value is
// overwritten even when the result is false.
bool number(const std::string& text, double low, double high, double& value)
{
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return !text.empty() && *end == '\0' && value >= low && value <= high;
}

int run(const std::vector<std::string>& args)
{
    using namespace cardkit;
    if (args.empty())
        return fail(usage);
    const std::string& command = args[0];
    // Handled before the loop below, which would refuse encode's own options as unknown.
    if (command == "encode") // options of its own
        return encode_command(std::vector<std::string>(args.begin() + 1, args.end()));
    std::vector<std::string> files;
    RenderOptions render;
    bool have_rate = false;
    double rate = 0;
    double seconds = 0;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Takes the next argument and moves i past it, so it is not read again as an option or a
        // file; null when the option came last.
        auto value = [&]() -> const std::string* { return i + 1 < args.size() ? &args[++i] : nullptr; };
        if (a == "--rate") {
            const std::string* v = value();
            // The range test comes first, so the cast to int always fits. The comparison then
            // refuses fractions: 22050 passes, 22050.5 does not.
            if (!v || !number(*v, 1000, 384000, rate) || rate != static_cast<int>(rate))
                return fail("--rate takes a whole number of Hz from 1000 to 384000");
            have_rate = true;
        } else if (a == "--seconds" && command == "record") {
            const std::string* v = value();
            if (!v || !number(*v, 0.001, 1e7, seconds))
                return fail("--seconds takes a positive number");
        } else if (a == "-o" && command == "render") {
            const std::string* v = value();
            if (!v)
                return fail("-o takes a file name");
            render.output = *v;
        } else if (a == "--native" && command == "render") {
            render.native = true;
        } else if (a == "--oplog" && command == "render") {
            const std::string* v = value();
            if (!v)
                return fail("--oplog takes a file name");
            render.oplog = *v;
        } else if (a.size() > 1 && a[0] == '-') {
            return fail("unknown option " + a);
        } else {
            files.push_back(a);
        }
    }
    // An unknown command is also held to one file here; with one it gets past this check and ends
    // at the usage message on the last line.
    const std::size_t wanted_files = command == "status" ? 0 : 1;
    // The loop takes --rate for any command, so this is where play and status refuse it.
    if (files.size() != wanted_files || (have_rate && command != "record" && command != "render"))
        return fail(usage);
    if (command == "status")
        return status_command();
    if (command == "play")
        return play_command(files[0]);
    if (command == "record") {
        if (!have_rate)
            return fail("record needs --rate HZ");
        // Without --seconds this passes 0, which the option itself cannot give, as its lowest
        // value is 0.001.
        return record_command(files[0], static_cast<int>(rate), seconds);
    }
    if (command == "render") {
        if (render.output.empty())
            return fail("render needs -o OUT.wav");
        render.input = files[0];
        if (have_rate)
            render.rate = static_cast<int>(rate);
        return render_command(render);
    }
    return fail(usage);
}

} // namespace

int main(int argc, char** argv)
{
    // Failures come back from run as a status instead of ending the process there, so the output
    // is flushed and the audio devices are closed on those paths too.
    const int status = run(std::vector<std::string>(argv + 1, argv + argc));
    std::fflush(stdout);
    pc::audio::close_output();
    return status;
}
