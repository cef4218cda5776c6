// cardkit render FILE... -d DIR: many voice and music files at once, each as its own render
// would write it, a file that fails said and passed over, and no file written over another.
#include <gtest/gtest.h>

#include <sndfile.h>

#include <regex>

#include "cardkit_fixture.h"
#include "sound/cmf_test_support.h"

using namespace cardkit_test;

namespace {

// Runs the real tool on a folder of sample inputs and checks its exit status, its messages and the
// files it leaves behind. SetUp fills the folder "in" with three voice files, a song and a file
// that is no sound at all, and in_dir runs a command line from the test's own folder, so names
// stay relative in arguments and messages alike. Outputs are checked against a single render of
// the same input, against a WAV made with the same settings, or against the decoder's own samples.
class Batch : public Cardkit {
protected:
    void SetUp() override
    {
        // The base SetUp makes dir, so it has to run before dir or path() is used.
        Cardkit::SetUp();
        fs::create_directory(dir / "in");
        write_bytes(path("in/a.voc"), read_bytes(data_file("voc/pcm_u8.voc")));
        write_bytes(path("in/b.voc"), read_bytes(data_file("voc/jetpack-adpcm2.voc")));
        write_bytes(path("in/c.voc"), read_bytes(data_file("voc/adpcm_4bit.voc")));
        const Bytes song = {0x00, 0xC0, 1, 0x00, 0x90, 60, 100, 0x30, 0x90, 64, 100, 0x30, 0x80, 60, 0, 0x00, 0x80, 64, 0, 0x00, 0xFF, 0x2F, 0x00};
        write_bytes(path("in/song.cmf"), cmf_file(song, {0x0101, 48, 96, 2, {}}));
        write_bytes(path("in/broken.voc"), Bytes{'n', 'o', 't', ' ', 'a', ' ', 'v', 'o', 'i', 'c', 'e'});
    }
    Result in_dir(const std::string& arguments) const
    {
        // run() sends the output to absolute paths, so the cd does not move it. With /dev/null as
        // input, an argument of "-" meets the end of input at once instead of waiting.
        return run("cd '" + dir.string() + "' && \"$CARDKIT\" " + arguments + " </dev/null");
    }
};

// The frames of a FLAC file, as libsndfile reads them.
std::vector<std::int16_t> flac_samples(const std::string& file, int& rate, int& channels)
{
    // libsndfile wants the format field zeroed before a file is opened for reading. If opening
    // fails, rate and channels keep the caller's values and the result is empty.
    SF_INFO info{};
    SNDFILE* f = sf_open(file.c_str(), SFM_READ, &info);
    if (!f)
        return {};
    EXPECT_EQ(info.format & SF_FORMAT_TYPEMASK, SF_FORMAT_FLAC);
    // The buffer counts single samples, frames times channels, while sf_readf_short below counts
    // whole frames.
    std::vector<std::int16_t> samples(static_cast<std::size_t>(info.frames * info.channels));
    EXPECT_EQ(sf_readf_short(f, samples.data(), info.frames), info.frames);
    sf_close(f);
    rate = info.samplerate;
    channels = info.channels;
    return samples;
}

TEST_F(Batch, EveryFileIsRenderedAsItsOwnRenderWouldBeAndOneThatFailsIsPassedOver)
{
    const Result r = in_dir("render in/a.voc in/song.cmf in/broken.voc in/b.voc in/c.voc -d out -j 2 --rate 22050");
    EXPECT_EQ(r.status, 1);
    // Not a terminal: no progress line, only the failure and the summary.
    const std::string failure = "cardkit: in/broken.voc: not a voice or music file\n";
    // This has to be an ASSERT: substr below throws if the text is shorter than the failure
    // message.
    ASSERT_EQ(r.err.rfind(failure, 0), 0u) << r.err;
    // regex_match must cover all that is left, so any further line fails the test. The "0:" also
    // holds the run to under a minute.
    EXPECT_TRUE(std::regex_match(r.err.substr(failure.size()),
                                 std::regex("cardkit: 4 of 5 files rendered into out in 0:[0-9][0-9]; 1 failed\n")))
        << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(names_in(path("out")), (std::vector<std::string>{"a.wav", "b.wav", "c.wav", "song.wav"}));
    for (const char* name : {"a", "b", "c", "song"}) {
        SCOPED_TRACE(name);
        // The second character picks the extension: for "a" it is the terminating null, giving
        // in/a.voc, and for "song" it is 'o', giving in/song.cmf.
        const std::string input = path("in/" + std::string(name) + (name[1] ? ".cmf" : ".voc"));
        ASSERT_EQ(run_with("", "render '" + input + "' --rate 22050 -o '" + path("one.wav") + "'").status, 0);
        EXPECT_EQ(read_bytes(path("out/" + std::string(name) + ".wav")), read_bytes(path("one.wav")));
    }
    // All went well: status 0 and the summary alone.
    fs::remove(path("in/broken.voc"));
    const Result again = in_dir("render in/c.voc in/a.voc -d out");
    EXPECT_EQ(again.status, 0);
    // The folder out still holds a.wav and c.wav from the first run, and they are no obstacle.
    // Ending the prefix in "0:0" allows up to nine seconds.
    EXPECT_EQ(again.err.rfind("cardkit: 2 files rendered into out in 0:0", 0), 0u) << again.err;
}

TEST_F(Batch, FlacHoldsTheSamplesOfTheWav)
{
    ASSERT_EQ(in_dir("render in/b.voc in/song.cmf -d out --format flac").status, 0);
    ASSERT_EQ(in_dir("render in/b.voc in/song.cmf -d wavs").status, 0);
    EXPECT_EQ(names_in(path("out")), (std::vector<std::string>{"b.flac", "song.flac"}));
    for (const char* name : {"b", "song"}) {
        SCOPED_TRACE(name);
        int rate = 0, channels = 0;
        const std::vector<std::int16_t> flac = flac_samples(path("out/" + std::string(name) + ".flac"), rate, channels);
        const Wav wav = read_wav(path("wavs/" + std::string(name) + ".wav"));
        EXPECT_EQ(rate, wav.rate);
        EXPECT_EQ(channels, wav.channels);
        EXPECT_EQ(flac, wav.samples);
    }
    // One file: --format, or the name's extension; and through a pipe.
    ASSERT_EQ(in_dir("render in/b.voc --native -o one.FLAC").status, 0);
    // The shell reports the status of cat, the last command of the pipe, so a failed render would
    // show only in the comparison of bytes below.
    ASSERT_EQ(run("cd '" + dir.string() + "' && \"$CARDKIT\" render in/b.voc --native --format flac -o - | cat >piped").status, 0);
    int rate = 0, channels = 0;
    EXPECT_EQ(flac_samples(path("one.FLAC"), rate, channels), decode(read_bytes(path("in/b.voc"))).all());
    EXPECT_EQ(rate, 8000);
    EXPECT_EQ(read_bytes(path("piped")), read_bytes(path("one.FLAC")));
}

TEST_F(Batch, NoOutputIsWrittenOverAnotherOrOverAnInput)
{
    fs::create_directory(dir / "other");
    write_bytes(path("other/a.voc"), read_bytes(data_file("voc/pcm_alaw.voc")));
    // A voice file named as the output its own render would write.
    write_bytes(path("in/v.wav"), read_bytes(data_file("voc/pcm_mulaw.voc")));
    const Bytes voice = read_bytes(path("in/v.wav"));
    // Of the four inputs only in/a.voc is rendered: other/a.voc would also become in/a.wav,
    // in/v.wav would become itself, and "-" has no name to build one from.
    const Result r = in_dir("render in/a.voc other/a.voc in/v.wav - -d in");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cardkit: other/a.voc: in/a.wav is the output of in/a.voc already\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("cardkit: in/v.wav is one of the inputs; the output must be another file\n"), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("cardkit: standard input has no name to render into a folder; use -o\n"), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("cardkit: 1 of 4 files rendered into in"), std::string::npos) << r.err;
    EXPECT_EQ(read_bytes(path("in/v.wav")), voice);
    EXPECT_EQ(read_wav(path("in/a.wav")).rate, 44100);
    EXPECT_EQ(names_in(path("in")),
              (std::vector<std::string>{"a.voc", "a.wav", "b.voc", "broken.voc", "c.voc", "song.cmf", "v.wav"}))
        << "no temporary file is left";
    // A folder that cannot be made, or a file where it should be.
    EXPECT_EQ(in_dir("render in/a.voc -d in/a.voc").err, "cardkit: in/a.voc is no folder\n");
    // Only the last folder of the path is made: "out" was created above, but "no/such" fails
    // because "no" does not exist.
    EXPECT_EQ(in_dir("render in/a.voc -d no/such").err, "cardkit: cannot make the folder no/such: No such file or directory\n");
}

} // namespace
