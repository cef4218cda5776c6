// Recording through the card kit on SDL's disk driver, whose "microphone" reads a file of known
// samples: what lands in the voice file, the start's failures, and a driver error during the
// recording.
#include "record_fixture.h"

#include <sys/resource.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>

#include "app/voice_driver.h"
#include "app/voice_recording.h"
#include "card/card_test_support.h"
#include "pc/card/voc_reader.h"

using namespace record_test;
using card_test::Bytes;

namespace {

class VoiceRecording : public DialogTest {
protected:
    Bytes input = Bytes(40000);

    VoiceRecording()
    {
        std::uint32_t x = 2024;
        for (auto& b : input) // no stretch of this repeats
            b = static_cast<std::uint8_t>((x = x * 1103515245 + 12345) >> 16);
        card_test::write_bytes(host("mic.raw").string(), input);
        ::setenv("SDL_DISKAUDIOINFILE", host("mic.raw").c_str(), 1);
        start_dialogs();
        sample_rate = 8000;
    }
    ~VoiceRecording() override
    {
        ::unsetenv("SDL_DISKAUDIOINFILE");
        ::unsetenv("BLASTER");
    }

    // Records for a while, then stops with S in the recording box; true when no other box
    // followed.
    static bool record_for(const std::string& name, std::chrono::milliseconds length)
    {
        std::string text;
        start_voice_input(name, text);
        EXPECT_EQ(text, "");
        if (!text.empty())
            return false;
        EXPECT_NE(voice_status.load(), 0) << "the input runs";
        std::this_thread::sleep_for(length);
        test::type("s");
        return test::run([] { voice_record_box(1); });
    }

    Bytes recorded(const std::string& relative) const { return card_test::read_bytes(host(relative).string()); }

    // The recording's samples as the 8-bit values the card captured.
    static Bytes samples_of(const card_test::Decoded& d)
    {
        Bytes samples;
        for (const std::int16_t v : d.all())
            samples.push_back(static_cast<std::uint8_t>(v / 256 + 128));
        return samples;
    }

    void expect_input_prefix(const Bytes& samples) const
    {
        ASSERT_LE(samples.size(), input.size());
        EXPECT_TRUE(std::equal(samples.begin(), samples.end(), input.begin()))
            << "the samples are the input's first ones, exactly";
    }
};

TEST_F(VoiceRecording, StopLeavesAVoiceFileHoldingExactlyTheInput)
{
    EXPECT_TRUE(record_for("C:\\TAKE.VOC", std::chrono::milliseconds(600))) << "no error box after Stop";
    EXPECT_EQ(voice_status.load(), 0);
    EXPECT_EQ(record_handle, -1) << "the file is closed";

    const Bytes file = recorded("c/TAKE.VOC");
    ASSERT_GT(file.size(), 32u);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 19), "Creative Voice File");
    EXPECT_EQ(file[22] | file[23] << 8, 0x010A) << "version 1.10";
    EXPECT_EQ(file[26], 1) << "8-bit sound data";
    EXPECT_EQ(file.back(), 0) << "the terminator";
    const card_test::Decoded d = card_test::decode(file);
    ASSERT_EQ(d.open, pc::card::VocOpen::ok);
    EXPECT_FALSE(d.failed);
    ASSERT_EQ(d.pieces.size(), 1u);
    EXPECT_EQ(d.pieces[0].rate, 8000u);
    const Bytes samples = samples_of(d);
    EXPECT_GT(samples.size(), 2000u) << "a quarter of a second at least";
    expect_input_prefix(samples);

    EXPECT_TRUE(record_for("C:\\TAKE2.VOC", std::chrono::milliseconds(200))) << "the driver was ended: it starts again";
}

class VoiceRecordingRate : public VoiceRecording, public testing::WithParamInterface<std::int16_t> {};

TEST_P(VoiceRecordingRate, DriverRecordsAtTheDialogsRate)
{
    sample_rate = GetParam();
    EXPECT_TRUE(record_for("C:\\RATE.VOC", std::chrono::milliseconds(300)));
    const Bytes file = recorded("c/RATE.VOC");
    ASSERT_GT(file.size(), 31u);
    EXPECT_EQ(file[30], pc::card::voc_tc_from_rate(static_cast<std::uint32_t>(GetParam()))) << "the time constant";
    const card_test::Decoded d = card_test::decode(file);
    ASSERT_EQ(d.pieces.size(), 1u);
    EXPECT_NEAR(d.pieces[0].rate, GetParam(), GetParam() / 100);
    expect_input_prefix(samples_of(d));
}

INSTANTIATE_TEST_SUITE_P(Limits, VoiceRecordingRate, testing::Values(std::int16_t{4000}, std::int16_t{11000}));

TEST_F(VoiceRecording, ExistingFileIsReplacedWithoutAQuestion)
{
    file("c/OLD.VOC", std::string(50000, 'x'));
    EXPECT_TRUE(record_for("C:\\OLD.VOC", std::chrono::milliseconds(200)));
    const Bytes file = recorded("c/OLD.VOC");
    EXPECT_LT(file.size(), 50000u);
    const card_test::Decoded d = card_test::decode(file);
    ASSERT_EQ(d.open, pc::card::VocOpen::ok);
    expect_input_prefix(samples_of(d));
}

struct FailureCase {
    const char* name;
    const char* blaster; // null: as without BLASTER
    const char* file;
    std::int16_t rate;
    const char* text;
    bool file_left; // a file created before the failure stays
};

class VoiceRecordingStart : public VoiceRecording, public testing::WithParamInterface<FailureCase> {};

TEST_P(VoiceRecordingStart, FailureSaysWhyAndLeavesNothingRunning)
{
    const FailureCase& c = GetParam();
    if (c.blaster != nullptr)
        ::setenv("BLASTER", c.blaster, 1);
    sample_rate = c.rate;
    std::string text;
    start_voice_input(c.file, text);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(voice_status.load(), 0);
    EXPECT_EQ(record_handle, -1);
    EXPECT_EQ(fs::exists(host("c/FAIL.VOC")), c.file_left);

    ::unsetenv("BLASTER");
    sample_rate = 8000;
    EXPECT_TRUE(record_for("C:\\NEXT.VOC", std::chrono::milliseconds(100))) << "the next recording starts";
}

INSTANTIATE_TEST_SUITE_P(
    Failures, VoiceRecordingStart,
    testing::Values(
        FailureCase{"no_card", "A240 I7", "C:\\FAIL.VOC", 8000, "Sound Blaster card not found", false},
        FailureCase{"no_interrupt", "A220 I9", "C:\\FAIL.VOC", 8000, "Interrupt Error", false},
        FailureCase{"missing_directory", nullptr, "C:\\NOPE\\FAIL.VOC", 8000, "Create C:\\NOPE\\FAIL.VOC file error",
                    false},
        FailureCase{"input_cannot_start", nullptr, "C:\\FAIL.VOC", 3000, "Sample rate not supported", true}),
    [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

// Files written by this process may grow to a limit while it lives (writes beyond it fail as on
// a full disk).
struct FileSizeLimit {
    rlimit saved{};
    void (*saved_handler)(int) = nullptr;
    explicit FileSizeLimit(rlim_t bytes)
    {
        saved_handler = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &saved);
        rlimit limit = saved;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, saved_handler);
    }
};

TEST_F(VoiceRecording, FullDiskEndsTheRecordingWithItsErrorAndAValidFile)
{
    std::int32_t result = 0;
    {
        const FileSizeLimit limit(4000);
        EXPECT_TRUE(run_steps(&record_dialog,
                              {[] { test::type(alt_f); },
                               [] { test::type("FULL\r"); },
                               [] { test::type("r\r"); },
                               [] {
                                   EXPECT_TRUE(on_screen("Disk Full error")) << screen_text();
                                   EXPECT_TRUE(on_screen("Recording voice error!"));
                                   EXPECT_FALSE(on_screen("Recording Voice ")) << "the recording box has closed";
                                   test::type("\r");
                               },
                               [] {
                                   EXPECT_TRUE(on_screen("Sample Rate")) << "back in the record dialog";
                                   EXPECT_EQ(record_name, "C:\\FULL.voc");
                                   test::type(esc);
                               }},
                              &result));
    }
    EXPECT_EQ(result, -1);
    EXPECT_EQ(record_handle, -1);
    const Bytes file = recorded("c/FULL.voc");
    EXPECT_LE(file.size(), 4000u);
    const card_test::Decoded d = card_test::decode(file);
    ASSERT_EQ(d.open, pc::card::VocOpen::ok);
    EXPECT_FALSE(d.failed);
    const Bytes samples = samples_of(d);
    EXPECT_GT(samples.size(), 1600u) << "every block that fitted";
    expect_input_prefix(samples);
}

} // namespace
