// The card interface and both drivers through their function numbers, on SDL's dummy driver
// (silent, but its callbacks run in real time), with files opened through the DOS layer.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "pc/card/card_interface.h"
#include "pc/card/cmf_sequencer.h"
#include "pc/card/driver.h"
#include "pc/card/voice_driver.h"
#include "pc/dos/dos.h"
#include "sound/sound_test_support.h"

using namespace sound_test;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// Polled by the tests while the driver updates it from SDL's callback, hence atomic. It is nonzero
// while a voice plays or records, takes a marker's value when a marker block is reached, and reads
// 0 when the driver is done.
std::atomic<std::int16_t> voice_status{0};
// The music driver's counterpart: 0 means no song is playing, a marker shows as its value, and
// music_status() turns it into 0xFF.
std::atomic<std::uint8_t> music_byte{0};

// Waits until the status word reads 0; the time it took, or -1 s when it did not within the limit.
std::chrono::duration<double> wait_voice_done(std::chrono::duration<double> limit = 10s)
{
    const auto start = Clock::now();
    while (voice_status.load() != 0) {
        // The negative result lets callers tell a timeout from a quick finish, so a test with just
        // an upper bound would pass on a timeout unless it also checks for at least 0.
        if (Clock::now() - start > limit)
            return -1s;
        std::this_thread::sleep_for(2ms);
    }
    return Clock::now() - start;
}

// PCM at 10000 Hz lasting `seconds`, optionally with a marker in the middle.
Bytes tone_file(double seconds, int marker = -1)
{
    const auto samples = static_cast<std::size_t>(seconds * 10000);
    // A sound block starts with a rate byte and a codec byte: 1000000 / (256 - 156) = 10000 Hz,
    // and codec 0 is plain 8-bit PCM.
    Bytes half = {156, 0};
    // A square wave around the midpoint 128, switching between 88 and 168 after 10 samples. For
    // 0.5 s there are 5000 samples, so 2500 go into either half.
    for (std::size_t i = 0; i < samples / 2; ++i)
        half.push_back(static_cast<std::uint8_t>(128 + ((i / 10) % 2 ? 40 : -40)));
    VocBuilder b;
    b.block(1, half);
    if (marker >= 0)
        b.block(4, le16(static_cast<unsigned>(marker)));
    b.block(1, half);
    return b.end().bytes;
}

// Gives a test a scanned card, an initialised voice driver and a fresh temporary directory that
// DOS code sees as drive C:. A failed ASSERT in SetUp skips the test body, but TearDown still
// runs.
class Drivers : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "voxcard-XXXXXX").string();
        // mkdtemp replaces the X's in place, so it needs the string's writable buffer.
        dir = fs::canonical(::mkdtemp(pattern.data()));
        ::setenv("DOSDRIVES", ("C=" + dir.string()).c_str(), 1);
        fs::current_path(dir);
        pc::dos::start_dos();
        // The scan has to come before the driver calls below, because it fills card_port; the
        // interrupt test likewise fills card_irq.
        ASSERT_EQ(card_scan(), CARD_FM_MUSIC | CARD_VOICE);
        ASSERT_NE(card_irq_test(), 0);
        call_ctvdsk(1, static_cast<std::uint16_t>(card_port));
        call_ctvdsk(2, static_cast<std::uint16_t>(card_irq));
        ASSERT_EQ(call_ctvdsk(3, 16).ax, 0);
        // From here the driver reports through voice_status. The variable is global, so the
        // address stays good from one test to the next.
        call_ctvdsk(5, 0, 0, &voice_status);
    }
    void TearDown() override
    {
        // The driver is shut down before its files are deleted, and the working directory is moved
        // out of dir before dir is removed.
        call_ctvdsk(9);
        fs::current_path(fs::temp_directory_path());
        ::unsetenv("DOSDRIVES");
        fs::remove_all(dir);
    }
    int open_voice(const std::string& name, const Bytes& bytes)
    {
        write_bytes((dir / name).string(), bytes);
        // The file written through the host path is opened again by its DOS name, which works
        // because C: maps to dir. The caller owns the handle and closes it.
        return pc::dos::open_file("C:\\" + name, pc::dos::ACCESS_READ);
    }
};

TEST_F(Drivers, VoicePlaysToItsEndAndTheStatusWordFollows)
{
    const int handle = open_voice("TONE.VOC", tone_file(0.5));
    // DOS reserves handles 0 to 4 for the standard devices, so an opened file gets 5 or higher.
    ASSERT_GE(handle, 5);
    call_ctvdsk(4, 1);
    ASSERT_EQ(call_ctvdsk(6, static_cast<std::uint16_t>(handle)).ax, 0);
    EXPECT_NE(voice_status.load(), 0);
    const auto took = wait_voice_done();
    // The lower bound shows that playback runs in real time instead of finishing at once; the
    // upper one leaves slack for buffering and scheduling.
    EXPECT_GT(took.count(), 0.4);
    EXPECT_LT(took.count(), 1.5);
    EXPECT_EQ(call_ctvdsk(14).ax, 0);
    EXPECT_EQ(pc::dos::close_file(handle), 0);
}

TEST_F(Drivers, StopEndsTheVoiceAtOnce)
{
    const int handle = open_voice("LONG.VOC", tone_file(20));
    ASSERT_EQ(call_ctvdsk(6, static_cast<std::uint16_t>(handle)).ax, 0);
    std::this_thread::sleep_for(200ms);
    call_ctvdsk(8);
    const auto took = wait_voice_done(1s);
    // Needed beside the next check, since the timeout value -1 would also be below 0.1.
    EXPECT_GE(took.count(), 0.0);
    EXPECT_LT(took.count(), 0.1);
    EXPECT_EQ(call_ctvdsk(14).ax, 0);
    pc::dos::close_file(handle);
}

TEST_F(Drivers, PauseHoldsTheVoiceAndContinueGoesOn)
{
    const int handle = open_voice("TONE.VOC", tone_file(0.3));
    ASSERT_EQ(call_ctvdsk(6, static_cast<std::uint16_t>(handle)).ax, 0);
    call_ctvdsk(10);
    // Longer than the 0.3 s tone, so a voice that ignored the pause would have finished by now.
    std::this_thread::sleep_for(800ms);
    EXPECT_NE(voice_status.load(), 0) << "a paused voice still runs";
    call_ctvdsk(11);
    const auto took = wait_voice_done(3s);
    // The pause came right after the start, so nearly the whole tone must still be left to play.
    EXPECT_GT(took.count(), 0.2);
    pc::dos::close_file(handle);
}

TEST_F(Drivers, FileCutShortBeforeItPlaysPlaysAsFarAsItGoesButCutWhilePlayingIsAReadError)
{
    Bytes cut = tone_file(1);
    // Keeps about 5000 of the 10000 samples, or half a second of sound, and loses the end marker.
    cut.resize(cut.size() / 2);
    const int before = open_voice("CUT.VOC", cut);
    ASSERT_EQ(call_ctvdsk(6, static_cast<std::uint16_t>(before)).ax, 0);
    EXPECT_GT(wait_voice_done().count(), 0.3);
    EXPECT_EQ(call_ctvdsk(14).ax, 0) << "a file cut off before it plays is no error";
    pc::dos::close_file(before);

    const int during = open_voice("SHRINKS.VOC", tone_file(20));
    ASSERT_EQ(call_ctvdsk(6, static_cast<std::uint16_t>(during)).ax, 0);
    std::this_thread::sleep_for(300ms);
    // Works as a test because the driver is still reading the 20 s file as it plays. Ending within
    // the 5 s limit then shows that the failed read stopped the voice.
    fs::resize_file(dir / "SHRINKS.VOC", 100);
    EXPECT_GE(wait_voice_done(5s).count(), 0.0) << "the voice ends";
    EXPECT_EQ(call_ctvdsk(14).ax, pc::card::VOICE_READ) << "Read voice file error";
    pc::dos::close_file(during);
}

TEST_F(Drivers, SecondVoiceProcessIsRefused)
{
    const int first = open_voice("ONE.VOC", tone_file(5));
    const int second = open_voice("TWO.VOC", tone_file(1));
    ASSERT_EQ(call_ctvdsk(6, static_cast<std::uint16_t>(first)).ax, 0);
    EXPECT_NE(call_ctvdsk(6, static_cast<std::uint16_t>(second)).ax, 0);
    EXPECT_EQ(call_ctvdsk(14).ax, pc::card::VOICE_BUSY);
    EXPECT_STREQ(pc::card::voice_error_message(pc::card::VOICE_BUSY), "Another voice process currently active");
    // Recording counts as a voice process too, so function 7 is refused while the first file
    // plays.
    EXPECT_NE(call_ctvdsk(7, static_cast<std::uint16_t>(second), 8000).ax, 0);
    call_ctvdsk(8);
    // Waits until the driver has finished with the first handle before closing it.
    wait_voice_done();
    pc::dos::close_file(first);
    pc::dos::close_file(second);
}

TEST_F(Drivers, NonVoiceFileFailsAtTheStart)
{
    // A song under a .VOC name: the contents decide, not the extension.
    const int handle = open_voice("SONG.VOC", read_bytes(data_file("cmf/2.cmf")));
    EXPECT_NE(call_ctvdsk(6, static_cast<std::uint16_t>(handle)).ax, 0);
    EXPECT_EQ(call_ctvdsk(14).ax, pc::card::VOICE_NOT_VOICE_FILE);
    EXPECT_EQ(voice_status.load(), 0);
    pc::dos::close_file(handle);
}

TEST_F(Drivers, MarkerBlockShowsInTheStatusWord)
{
    const int handle = open_voice("MARK.VOC", tone_file(0.6, 1234));
    ASSERT_EQ(call_ctvdsk(6, static_cast<std::uint16_t>(handle)).ax, 0);
    bool seen = false;
    while (voice_status.load() != 0) {
        // The marker sits between two halves of 0.3 s, so the status passes through 1234 midway
        // and must stay there long enough for a 1 ms poll to catch it.
        seen = seen || voice_status.load() == 1234;
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_TRUE(seen);
    pc::dos::close_file(handle);
}

TEST_F(Drivers, RecordingMakesAVoiceFileAtTheAskedRate)
{
    const int handle = pc::dos::create_file("C:\\REC.VOC");
    ASSERT_GE(handle, 5);
    call_ctvdsk(4, 0);
    ASSERT_EQ(call_ctvdsk(7, static_cast<std::uint16_t>(handle), 8000).ax, 0);
    std::this_thread::sleep_for(400ms);
    // Pausing and continuing in the middle must still leave a file that decodes.
    call_ctvdsk(10);
    call_ctvdsk(11);
    call_ctvdsk(8);
    EXPECT_GE(wait_voice_done(2s).count(), 0.0);
    EXPECT_EQ(call_ctvdsk(14).ax, 0);
    pc::dos::close_file(handle);
    const Bytes file = read_bytes((dir / "REC.VOC").string());
    const Decoded d = decode(file);
    ASSERT_EQ(d.open, sound::VocOpen::ok);
    ASSERT_FALSE(d.pieces.empty());
    EXPECT_EQ(d.pieces[0].rate, 8000u);
    // 400 ms at 8000 Hz is about 3200 samples, so 1000 leaves room for a slow start.
    EXPECT_GT(d.all().size(), 1000u);
}

TEST_F(Drivers, RecordingRefusesRatesOutsideItsRange)
{
    const int handle = pc::dos::create_file("C:\\REC.VOC");
    EXPECT_NE(call_ctvdsk(7, static_cast<std::uint16_t>(handle), 3000).ax, 0);
    EXPECT_EQ(call_ctvdsk(14).ax, pc::card::VOICE_BAD_RATE);
    EXPECT_EQ(voice_status.load(), 0);
    pc::dos::close_file(handle);
}

TEST_F(Drivers, FullDiskEndsTheRecordingWithAValidFile)
{
    // A disk with room for the header and a little more.
    struct Disk {
        Bytes image;
        std::size_t position = 0;
    } disk;
    sound::ByteStream out;
    out.context = &disk;
    out.write = [](void* context, const void* buffer, std::uint32_t count) -> std::int64_t {
        auto& d = *static_cast<Disk*>(context);
        // Writes come up short at 2000 bytes: at position 1990 a request for 512 stores 10, and
        // the next one stores 0.
        const std::size_t n = std::min<std::size_t>(count, d.position < 2000 ? 2000 - d.position : 0);
        // The image grows but never shrinks, so seeking back to rewrite earlier bytes keeps what
        // follows them.
        if (d.image.size() < d.position + n)
            d.image.resize(d.position + n);
        std::copy_n(static_cast<const std::uint8_t*>(buffer), n, d.image.begin() + static_cast<std::ptrdiff_t>(d.position));
        d.position += n;
        return static_cast<std::int64_t>(n);
    };
    out.seek = [](void* context, std::int64_t offset) -> std::int64_t {
        static_cast<Disk*>(context)->position = static_cast<std::size_t>(offset);
        return offset;
    };
    ASSERT_EQ(pc::card::voice_record_stream(out, 11000), 0);
    // The wait also keeps disk alive on the stack until the driver is done, and makes its image
    // ready to read.
    EXPECT_GE(wait_voice_done(3s).count(), 0.0) << "the driver ends the recording by itself";
    EXPECT_EQ(call_ctvdsk(14).ax, pc::card::VOICE_DISK_FULL);
    EXPECT_STREQ(pc::card::voice_error_message(pc::card::VOICE_DISK_FULL), "Disk Full error");
    const Decoded d = decode(disk.image);
    EXPECT_EQ(d.open, sound::VocOpen::ok);
    // The decoder must get through the image without failing, even though the recording was broken
    // off.
    EXPECT_FALSE(d.failed);
    EXPECT_GT(d.all().size(), 0u);
}

// A tiny song: a note for 20 ticks at 100 ticks a second, a marker, another 20 ticks.
Bytes tiny_song()
{
    // The 40 header bytes start as zero, so setting the low byte of a little-endian 16-bit field
    // is enough.
    Bytes song(40, 0);
    const char sig[] = "CTMF";
    std::copy(sig, sig + 4, song.begin());
    song[4] = 1, song[5] = 1;
    song[6] = 40;                      // instruments at 40
    song[8] = 56;                      // music at 56
    song[10] = 50, song[12] = 100;     // 100 ticks a second
    song[36] = 1;                      // one instrument
    const pc::card::Instrument& patch = pc::card::default_instrument();
    // The patch has to be 16 bytes long for the music to land at 40 + 16 = 56.
    song.insert(song.end(), patch.begin(), patch.end());
    // Events are preceded by their delay in ticks: note on at 0, controller 0x66 with marker value
    // 9 after 20, note off after 20 more, then end of track. That makes 40 ticks, or 0.4 s.
    song.insert(song.end(), {0x00, 0x90, 60, 100, 20, 0xB0, 0x66, 9, 20, 0x80, 60, 0, 0, 0xFF, 0x2F, 0});
    return song;
}

// Adds the music driver to the fixture. A test calls start() and end() itself, and the image is a
// member so that it outlives playback.
struct MusicDriver : Drivers {
    void* previous = nullptr;
    Bytes image = tiny_song();
    void start()
    {
        call_fmdrv(-3, static_cast<std::uint16_t>(card_port));
        ASSERT_FALSE(call_fmdrv(-1).carry);
        // Function 1 installs a status address and returns the one it replaces, which end() puts
        // back.
        previous = call_fmdrv(1, 0, 0, &music_byte).address;
        // Must come before functions 2 and 6, whose pointers are checked against this image.
        fm_music_image(image.data(), image.size());
        call_fmdrv(8);
        // A divisor for the PC timer's 1193180 Hz clock: 1193180 / 100 = 11931, giving the song's
        // 100 ticks a second.
        call_fmdrv(4, 1193180 / 100);
        ASSERT_FALSE(call_fmdrv(2, 0, 1, image.data() + 40).carry);
        ASSERT_FALSE(call_fmdrv(6, 0, 0, image.data() + 56).carry);
    }
    void end()
    {
        // The driver is shut down first, and the image is withdrawn last.
        call_fmdrv(-2);
        call_fmdrv(1, 0, 0, previous);
        fm_music_image(nullptr, 0);
    }
};

using Clock = std::chrono::steady_clock;

TEST_F(MusicDriver, PlaysToItsEndShowingTheMarker)
{
    EXPECT_EQ(call_fmdrv(0).ax, music_version());
    start();
    const auto begin = Clock::now();
    bool marker = false;
    while (music_byte.load() != 0 && Clock::now() - begin < 3s) {
        // Has to look at the byte before music_status() is called, since that call overwrites the
        // marker with 0xFF.
        marker = marker || music_byte.load() == 9;
        EXPECT_NE(music_status(), 0);
        std::this_thread::sleep_for(1ms);
    }
    const std::chrono::duration<double> took = Clock::now() - begin;
    EXPECT_EQ(music_status(), 0);
    EXPECT_TRUE(marker);
    EXPECT_GT(took.count(), 0.3);
    EXPECT_LT(took.count(), 1.0);
    end();
}

TEST_F(MusicDriver, StatusReadsAsFFOnceSeen)
{
    start();
    ASSERT_NE(music_status(), 0);
    EXPECT_EQ(music_byte.load(), 0xFF);
    call_fmdrv(7); // stop
    EXPECT_EQ(music_status(), 0);
    end();
}

TEST_F(MusicDriver, PauseHoldsAndContinueGoesOn)
{
    start();
    call_fmdrv(9);
    // Longer than the whole 0.4 s song, so a nonzero status afterwards proves the hold.
    std::this_thread::sleep_for(700ms);
    EXPECT_NE(music_status(), 0);
    call_fmdrv(10);
    const auto begin = Clock::now();
    while (music_status() != 0 && Clock::now() - begin < 3s)
        std::this_thread::sleep_for(1ms);
    const std::chrono::duration<double> took = Clock::now() - begin;
    EXPECT_GT(took.count(), 0.2);
    EXPECT_LT(took.count(), 1.0);
    end();
}

TEST_F(MusicDriver, EndGivesBackThePreviousStatusAddress)
{
    std::atomic<std::uint8_t> other{0};
    call_fmdrv(1, 0, 0, &other);
    start();
    EXPECT_EQ(previous, &other);
    end();
    // Besides returning the restored address, this call replaces it with null, so the driver keeps
    // no pointer to the local variable.
    EXPECT_EQ(call_fmdrv(1, 0, 0, nullptr).address, &other);
}

TEST_F(MusicDriver, AddressesOutsideTheImageAreRefused)
{
    start();
    EXPECT_TRUE(call_fmdrv(2, 0, 0xFFF6, image.data() + 40).carry) << "an instrument count running past the file";
    // One past the last byte, the nearest address that must be refused.
    EXPECT_TRUE(call_fmdrv(6, 0, 0, image.data() + image.size()).carry);
    Bytes elsewhere = image;
    // The same bytes at another address are refused, so the check goes by location and not by
    // content.
    EXPECT_TRUE(call_fmdrv(6, 0, 0, elsewhere.data() + 56).carry);
    end();
}

TEST(CardInterface, BlasterNamesThePortAndInterrupt)
{
    struct Case {
        const char* blaster;
        std::uint16_t flags;
        std::int16_t port;
        std::int16_t irq;
    };
    // The port is read as hexadecimal and letters may be lower case. An unsupported interrupt such
    // as 10 gives irq 0 but keeps the card, while an unsupported port such as 280 gives no card,
    // irq 0 and port 0x210.
    for (const Case c : {Case{"A240 I5 D1 T3", CARD_FM_MUSIC | CARD_VOICE, 0x240, 5}, Case{"a210 i2", CARD_FM_MUSIC | CARD_VOICE, 0x210, 2},
                         Case{"A220 I10 D1", CARD_FM_MUSIC | CARD_VOICE, 0x220, 0}, Case{"A280 I7", 0, 0x210, 0}}) {
        SCOPED_TRACE(c.blaster);
        ::setenv("BLASTER", c.blaster, 1);
        EXPECT_EQ(card_scan(), c.flags);
        EXPECT_EQ(card_port, c.port);
        EXPECT_EQ(card_irq_test(), c.irq);
        EXPECT_EQ(card_irq, c.irq);
    }
    ::unsetenv("BLASTER");
    // Without BLASTER the scan falls back to port 0x220 and interrupt 7.
    EXPECT_EQ(card_scan(), CARD_FM_MUSIC | CARD_VOICE);
    EXPECT_EQ(card_port, 0x220);
    EXPECT_EQ(card_irq_test(), 7);
}

} // namespace
