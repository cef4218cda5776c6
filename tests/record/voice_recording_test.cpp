// Recording through the card kit on SDL's disk driver, whose "microphone" reads a file of known
// samples: what lands in the voice file, the start's failures, and a driver error during the
// recording.
#include "record_fixture.h"

#include <sys/resource.h>
#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <thread>
#include <tuple>

#include "app/voice_driver.h"
#include "app/voice_recording.h"
#include "sound/sound_test_support.h"
#include "sound/voc_reader.h"

using namespace record_test;
using sound_test::Bytes;

namespace {

// Each test gets a fresh folder tree with its own microphone file and a started window system, so
// a test only has to set what differs before calling start_voice_input or running the record
// dialog.
class VoiceRecording : public DialogTest {
protected:
    // 40000 samples are five seconds at 8000 Hz, far longer than a take made here. The prefix
    // check needs the input to be at least as long as the recording.
    Bytes input = Bytes(40000);

    VoiceRecording()
    {
        // The unsigned product wraps at 32 bits and bits 16 to 23 become the sample: the first
        // step leaves x at 131874305, which shifted is 2012, stored as 220. With a stream that
        // does not repeat, a lost, doubled or shifted block shows up as a mismatch.
        std::uint32_t x = 2024;
        for (auto& b : input) // no stretch of this repeats
            b = static_cast<std::uint8_t>((x = x * 1103515245 + 12345) >> 16);
        // The file lies at the root of the tree, outside the folders mapped as C and D, so it
        // never shows in the listings of c that the failure tests compare. It has to exist before
        // a recording opens the capture device.
        sound_test::write_bytes(host("mic.raw").string(), input);
        ::setenv("SDL_DISKAUDIOINFILE", host("mic.raw").c_str(), 1);
        start_dialogs();
        sample_rate = 8000;
    }
    // The environment belongs to the whole process, so it is cleared here even when a failed
    // assertion ends a test before its own clean-up.
    ~VoiceRecording() override
    {
        ::unsetenv("SDL_DISKAUDIOINFILE");
        ::unsetenv("BLASTER");
    }

    // Records for a while, then stops with S in the recording box; true when no other box
    // followed.
    static bool record_for(const std::string& name, std::chrono::milliseconds length)
    {
        // An empty text means the input started; otherwise it holds the reason. The checks are
        // EXPECT with an explicit return because ASSERT cannot be used in a function that returns
        // a value.
        std::string text;
        start_voice_input(name, text);
        EXPECT_EQ(text, "");
        if (!text.empty())
            return false;
        EXPECT_NE(voice_status.load(), 0) << "the input runs";
        // No event loop runs here: the recording has to proceed on its own while this thread
        // sleeps.
        std::this_thread::sleep_for(length);
        // The key is queued before the box opens, so the box finds S as soon as it reads input. If
        // an error box followed, no input would be left for it, and the run would end with false.
        test::type("s");
        return test::run([] { voice_record_box(1); });
    }

    Bytes recorded(const std::string& relative) const { return sound_test::read_bytes(host(relative).string()); }

    // The recording's samples as the 8-bit values the card captured.
    static Bytes samples_of(const sound_test::Decoded& d)
    {
        Bytes samples;
        // This undoes the widening to 16 bits: a captured 220 is decoded as (220 - 128) * 256 =
        // 23552, and 23552 / 256 + 128 gives 220 again. Silence, 128, is 0 in between.
        for (const std::int16_t v : d.all())
            samples.push_back(static_cast<std::uint8_t>(v / 256 + 128));
        return samples;
    }

    void expect_input_prefix(const Bytes& samples) const
    {
        // std::equal walks the input for as many bytes as there are samples, so a longer recording
        // would read past its end. An empty recording passes as a prefix; a test that needs sound
        // must check the size itself.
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
    // The file header takes 26 bytes and the first block's type, length, time constant and codec
    // six more, so a larger file holds something after them and the fixed offsets below can be
    // read.
    ASSERT_GT(file.size(), 32u);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 19), "Creative Voice File");
    // The low byte comes first, and the shift binds tighter than the or: 0x0A | 0x01 << 8 is
    // 0x010A.
    EXPECT_EQ(file[22] | file[23] << 8, 0x010A) << "version 1.10";
    EXPECT_EQ(file[26], 1) << "8-bit sound data";
    EXPECT_EQ(file.back(), 0) << "the terminator";
    const sound_test::Decoded d = sound_test::decode(file);
    ASSERT_EQ(d.open, sound::VocOpen::ok);
    EXPECT_FALSE(d.failed);
    ASSERT_EQ(d.pieces.size(), 1u);
    EXPECT_EQ(d.pieces[0].rate, 8000u);
    const Bytes samples = samples_of(d);
    // 600 ms at 8000 Hz would be about 4800 samples; the lower bound leaves room for a slow start
    // of the device.
    EXPECT_GT(samples.size(), 2000u) << "a quarter of a second at least";
    expect_input_prefix(samples);

    EXPECT_TRUE(record_for("C:\\TAKE2.VOC", std::chrono::milliseconds(200))) << "the driver was ended: it starts again";
}

class VoiceRecordingRate : public VoiceRecording, public testing::WithParamInterface<std::int16_t> {};

TEST_P(VoiceRecordingRate, DriverRecordsAtTheDialogsRate)
{
    // This replaces the fixture's 8000 and must come before the start, which takes the rate from
    // here.
    sample_rate = GetParam();
    EXPECT_TRUE(record_for("C:\\RATE.VOC", std::chrono::milliseconds(300)));
    const Bytes file = recorded("c/RATE.VOC");
    ASSERT_GT(file.size(), 31u);
    EXPECT_EQ(file[30], sound::voc_tc_from_rate(static_cast<std::uint32_t>(GetParam()))) << "the time constant";
    const sound_test::Decoded d = sound_test::decode(file);
    ASSERT_EQ(d.pieces.size(), 1u);
    // The time constant counts whole microseconds per sample, so not every rate can be met
    // exactly: 11000 Hz would need 90.9, and 91 gives about 10989, inside the allowed 110. 4000 Hz
    // needs exactly 250.
    EXPECT_NEAR(d.pieces[0].rate, GetParam(), GetParam() / 100);
    expect_input_prefix(samples_of(d));
}

INSTANTIATE_TEST_SUITE_P(Limits, VoiceRecordingRate, testing::Values(std::int16_t{4000}, std::int16_t{11000}));

TEST_F(VoiceRecording, ExistingFileIsReplacedWithoutAQuestion)
{
    // The old file is much larger than a 200 ms take of about 1600 samples, so the size check
    // fails if its old tail survives. Starting directly, without the record dialog, is what leaves
    // out the question.
    file("c/OLD.VOC", std::string(50000, 'x'));
    EXPECT_TRUE(record_for("C:\\OLD.VOC", std::chrono::milliseconds(200)));
    const Bytes file = recorded("c/OLD.VOC");
    EXPECT_LT(file.size(), 50000u);
    const sound_test::Decoded d = sound_test::decode(file);
    ASSERT_EQ(d.open, sound::VocOpen::ok);
    expect_input_prefix(samples_of(d));
}

// One way for a start to fail, with the exact message expected. The case's name becomes part of
// the test's name.
struct FailureCase {
    const char* name;
    const char* blaster; // null: as without BLASTER
    const char* file;
    std::int16_t rate;
    const char* text;
    bool microphone = true; // false: the output opens, the capture device does not
};

// The folder's entries by host name, to see that a failed start leaves nothing behind.
std::vector<std::string> entries_of(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename());
    // Directory iteration has no fixed order, so two listings can be compared only once sorted.
    // They hold names alone; a changed content has to be checked separately.
    std::sort(names.begin(), names.end());
    return names;
}

// Each failure is tried with and without an earlier file of the name, which makes ten tests from
// five cases.
class VoiceRecordingStart : public VoiceRecording,
                            public testing::WithParamInterface<std::tuple<FailureCase, bool>> {};

TEST_P(VoiceRecordingStart, FailureSaysWhyAndLeavesTheDiskAsItWas)
{
    const auto& [c, existing] = GetParam();
    if (existing)
        file("c/FAIL.VOC", "an earlier take");
    if (c.blaster != nullptr)
        ::setenv("BLASTER", c.blaster, 1);
    // The named file does not exist, so the capture side cannot open while the output still has
    // its own file.
    if (!c.microphone)
        ::setenv("SDL_DISKAUDIOINFILE", host("nothing.raw").c_str(), 1);
    // The listing is taken after the earlier take is in place, so it counts as part of the disk as
    // it was.
    const std::vector<std::string> before = entries_of(host("c"));
    sample_rate = c.rate;
    std::string text;
    start_voice_input(c.file, text);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(voice_status.load(), 0);
    EXPECT_EQ(record_handle, -1);
    EXPECT_EQ(entries_of(host("c")), before) << "no file is left behind";
    if (existing) {
        EXPECT_EQ(read(host("c/FAIL.VOC")), "an earlier take") << "the file is as it was";
    }

    ::unsetenv("BLASTER");
    ::setenv("SDL_DISKAUDIOINFILE", host("mic.raw").c_str(), 1);
    // Everything a case may have changed is put back first, so that a failure of the next
    // recording can only come from something the failed start kept hold of.
    sample_rate = 8000;
    EXPECT_TRUE(record_for("C:\\NEXT.VOC", std::chrono::milliseconds(100))) << "the next recording starts";
}

INSTANTIATE_TEST_SUITE_P(
    Failures, VoiceRecordingStart,
    testing::Combine(
        testing::Values(
            FailureCase{"no_card", "A240 I7", "C:\\FAIL.VOC", 8000, "Sound Blaster card not found"},
            FailureCase{"no_interrupt", "A220 I9", "C:\\FAIL.VOC", 8000, "Interrupt Error"},
            FailureCase{"missing_directory", nullptr, "C:\\NOPE\\FAIL.VOC", 8000, "Create C:\\NOPE\\FAIL.VOC file error"},
            FailureCase{"input_cannot_start", nullptr, "C:\\FAIL.VOC", 3000, "Sample rate not supported"},
            FailureCase{"no_capture_device", nullptr, "C:\\FAIL.VOC", 8000, "No audio device", false}),
        testing::Bool()),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "_over_a_file" : "_new_file");
    });

TEST_F(VoiceRecording, ADirectoryOfTheNameIsNotRecordedOver)
{
    dir("c/TAKES.VOC");
    const std::vector<std::string> before = entries_of(host("c"));
    std::string text;
    // The name is taken by a folder, so creating the file must fail without removing or replacing
    // that folder.
    start_voice_input("C:\\TAKES.VOC", text);
    EXPECT_EQ(text, "Create C:\\TAKES.VOC file error");
    EXPECT_EQ(record_handle, -1);
    EXPECT_EQ(entries_of(host("c")), before);
    EXPECT_TRUE(fs::is_directory(host("c/TAKES.VOC")));
}

// The null fields decide which steps the test builds: a null answer means that Record must go
// ahead unasked.
struct RecordOverCase {
    const char* name;
    const char* existing;      // a file there before the dialog opens (host path below the tree)
    const char* chosen;        // typed into the Open File dialog, or null for the default name
    const char* choice_answer; // the answer when choosing asks, or null when it must not ask
    const char* appears;       // a file that appears after the choice
    bool earlier_take;         // one recording goes into the file first
    const char* answer;        // the answer to the question at Record, or null when none may come
    const char* file;          // the file recorded into (host path below the tree)
};

ino_t inode_of(const fs::path& path)
{
    struct stat st{};
    // A missing file gives 0, so a first recording under a new name also counts as a change of
    // inode.
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

class RecordOver : public VoiceRecording, public testing::WithParamInterface<RecordOverCase> {};

// Whatever the way a file came to be there, Record asks before recording over it, and only Yes
// records: the file stays exactly as it was otherwise.
TEST_P(RecordOver, RecordAsksAboutAnyFileThatIsThere)
{
    const RecordOverCase& c = GetParam();
    if (c.existing != nullptr)
        file(c.existing, "an earlier take");
    // The steps hold references to c, before and before_inode. They run inside run_steps, while
    // this function's locals still live, and fill in what is compared afterwards.
    std::vector<std::function<void()>> steps;
    if (c.chosen != nullptr) {
        steps.push_back([] { test::type(alt_f); });
        steps.push_back([&c] { test::type(std::string(c.chosen) + "\r"); });
        if (c.choice_answer != nullptr)
            steps.push_back([&c] {
                EXPECT_TRUE(on_screen("record over?")) << screen_text();
                test::type(c.choice_answer);
            });
    }
    // The keys are typed ahead: r and Enter start the recording, s stops it. The file this leaves
    // is what the later Record must ask about.
    if (c.earlier_take)
        steps.push_back([] { test::type("r\rs"); });
    Bytes before;
    ino_t before_inode = 0;
    // This step runs in the record dialog after the choice. The state is noted at the last moment
    // before Record, so it includes a file that has just appeared or an earlier take.
    steps.push_back([&] {
        EXPECT_FALSE(on_screen("record over?")) << "nothing asked yet\n" << screen_text();
        if (c.appears != nullptr)
            file(c.appears, "an earlier take");
        before = recorded(c.file);
        before_inode = inode_of(host(c.file));
        // When a question is expected, s is held back, since the question would receive it; it
        // follows only after a y.
        test::type(c.answer != nullptr ? "r\r" : "r\rs");
    });
    if (c.answer != nullptr)
        steps.push_back([&] {
            EXPECT_TRUE(on_screen("already exits, record over?")) << screen_text();
            EXPECT_TRUE(on_screen("Warning !"));
            test::type(c.answer);
            if (std::string(c.answer) == "y")
                test::type("s");
        });
    steps.push_back([] {
        EXPECT_FALSE(on_screen("record over?")) << screen_text();
        EXPECT_TRUE(on_screen("Sample Rate"));
        test::type(esc);
    });
    EXPECT_TRUE(run_steps(&record_dialog, steps));

    const Bytes after = recorded(c.file);
    // A null answer counts as recorded too: either there was no file, or the user agreed when
    // choosing it.
    const bool recorded_over = c.answer == nullptr || std::string(c.answer) == "y";
    if (recorded_over) {
        EXPECT_NE(inode_of(host(c.file)), before_inode) << "a new recording took the name";
        EXPECT_EQ(sound_test::decode(after).open, sound::VocOpen::ok);
    } else {
        EXPECT_EQ(inode_of(host(c.file)), before_inode);
        EXPECT_EQ(after, before) << "the file is exactly as it was";
        // Without this, two empty reads would pass as an unchanged file.
        EXPECT_FALSE(before.empty());
    }
}

// In agreed_when_chosen the y given in the file dialog also covers Record, so no second question
// may come. Names typed without an extension get .voc, hence c/TAKE.voc for a new file, while an
// existing TAKE.VOC keeps its spelling.
INSTANTIATE_TEST_SUITE_P(
    Files, RecordOver,
    testing::Values(
        RecordOverCase{"default_name_No", "c/untitled.voc", nullptr, nullptr, nullptr, false, "n", "c/untitled.voc"},
        RecordOverCase{"default_name_Esc", "c/untitled.voc", nullptr, nullptr, nullptr, false, esc, "c/untitled.voc"},
        RecordOverCase{"default_name_Yes", "c/untitled.voc", nullptr, nullptr, nullptr, false, "y", "c/untitled.voc"},
        RecordOverCase{"second_take_No", nullptr, "TAKE", nullptr, nullptr, true, "n", "c/TAKE.voc"},
        RecordOverCase{"second_take_Yes", nullptr, "TAKE", nullptr, nullptr, true, "y", "c/TAKE.voc"},
        RecordOverCase{"appeared_after_the_choice", nullptr, "NEW", nullptr, "c/NEW.voc", false, "n", "c/NEW.voc"},
        RecordOverCase{"agreed_when_chosen", "c/TAKE.VOC", "TAKE", "y", nullptr, false, nullptr, "c/TAKE.VOC"},
        RecordOverCase{"new_file", nullptr, "FRESH", nullptr, nullptr, false, nullptr, "c/FRESH.voc"}),
    [](const testing::TestParamInfo<RecordOverCase>& info) { return std::string(info.param.name); });

TEST_F(VoiceRecording, EscInTheQuestionWhenChoosingKeepsTheNameAtOpening)
{
    file("c/TAKE.VOC", "an earlier take");
    EXPECT_TRUE(run_steps(&record_dialog, {[] { test::type(alt_f); },
                                           [] { test::type("TAKE\r"); },
                                           [] {
                                               EXPECT_TRUE(on_screen("record over?")) << screen_text();
                                               test::type(esc);
                                           },
                                           [] {
                                               EXPECT_EQ(record_name, "C:\\untitled.voc");
                                               // One Esc has to end the run, so the file dialog
                                               // must already have closed together with its
                                               // question.
                                               test::type(esc);
                                           }}));
    EXPECT_EQ(read(host("c/TAKE.VOC")), "an earlier take");
}

// Files written by this process may grow to a limit while it lives (writes beyond it fail as on
// a full disk).
struct FileSizeLimit {
    rlimit saved{};
    void (*saved_handler)(int) = nullptr;
    explicit FileSizeLimit(rlim_t bytes)
    {
        // By default SIGXFSZ would kill the process at the first write beyond the limit. Ignored,
        // it lets the write fail with an error the code can handle, so it must be set before the
        // limit drops.
        saved_handler = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &saved);
        rlimit limit = saved;
        // Only the soft limit is lowered; the hard one stays, which is what allows the destructor
        // to raise it again.
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &saved);
        // The handler returns last, once no write can hit the lowered limit any more.
        std::signal(SIGXFSZ, saved_handler);
    }
};

TEST_F(VoiceRecording, FullDiskEndsTheRecordingWithItsErrorAndAValidFile)
{
    std::int32_t result = 0;
    {
        // 4000 bytes are used up after about half a second at 8000 Hz. The limit must outlast the
        // whole dialog run, and the inner scope lifts it before the result is examined.
        const FileSizeLimit limit(4000);
        EXPECT_TRUE(run_steps(&record_dialog,
                              {[] { test::type(alt_f); },
                               [] { test::type("FULL\r"); },
                               [] { test::type("r\r"); },
                               [] {
                                   // No s was typed, so this step is reached only because the
                                   // recording ended by itself and the error box waits for a key.
                                   EXPECT_TRUE(on_screen("Disk Full error")) << screen_text();
                                   EXPECT_TRUE(on_screen("Recording voice error!"));
                                   // The search heeds case, so the error box's "Recording voice
                                   // error!" does not match this text.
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
    // The closing terminator must fit under the limit as well, or the file would not decode to its
    // end.
    EXPECT_LE(file.size(), 4000u);
    const sound_test::Decoded d = sound_test::decode(file);
    ASSERT_EQ(d.open, sound::VocOpen::ok);
    EXPECT_FALSE(d.failed);
    const Bytes samples = samples_of(d);
    // Headers and terminator take at least 33 bytes, so at most 3967 samples could fit; the bound
    // allows for a last block that did not.
    EXPECT_GT(samples.size(), 1600u) << "every block that fitted";
    expect_input_prefix(samples);
}

} // namespace
