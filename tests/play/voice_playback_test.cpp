// Voice playback on the real card kit, heard through SDL's disk driver: what comes out, the
// Stop/Pause/Continue box, and every way the start can fail.
#include <gtest/gtest.h>

#include "app/voice_driver.h"
#include "app/voice_playback.h"
#include "controls/message_box.h"
#include "play_support.h"
#include "ui/event_loop.h"

using namespace play_test;

namespace {

class VoicePlayback : public Workbench {
protected:
    void SetUp() override
    {
        write_bytes(host("c/SOUNDS/JETPACK.VOC"), read_bytes(data_file("voc/jetpack-adpcm2.voc")));
        write_bytes(host("c/SOUNDS/LONG.VOC"), square_voc(8000 * 4)); // 4 s
        file("c/SOUNDS/TEXT.VOC", "just some text, not a voice");
        start_workbench();
    }

    std::string start(const std::string& name)
    {
        std::string text = "not touched";
        start_voice_output(name, text);
        return text;
    }

    // Starts a voice and runs its box; each time the box waits (the voice still playing), the
    // next step may feed a key.
    void play_with_steps(const std::string& name, std::vector<std::function<void()>> steps)
    {
        ASSERT_EQ(start(name), "");
        std::size_t next = 0;
        pc::console::on_timed_wait([&] {
            if (next < steps.size())
                steps[next++]();
        });
        ASSERT_TRUE(test::run([] { voice_play_box(0); }));
        pc::console::on_timed_wait(nullptr);
    }
};

TEST_F(VoicePlayback, PlaysExactlyWhatTheRenderHoldsAndTheBoxClosesByItself)
{
    std::string box_text;
    play_with_steps("C:\\SOUNDS\\JETPACK.VOC", {[&] { box_text = screen(); }});
    EXPECT_NE(box_text.find("Attention!"), std::string::npos);
    EXPECT_NE(box_text.find("Playing voice file"), std::string::npos);
    EXPECT_NE(box_text.find("Stop"), std::string::npos);
    EXPECT_NE(box_text.find("Continue"), std::string::npos);
    EXPECT_EQ(voice_status.load(), 0);
    EXPECT_EQ(idle_hook, nullptr);
    EXPECT_FALSE(shows("Playing voice file")) << "no box is left, and no error box followed";
    const Samples out = trimmed(played());
    const Samples expected = trimmed(rendered(host("c/SOUNDS/JETPACK.VOC"), host("j.wav")));
    ASSERT_GT(expected.size(), 40000u);
    EXPECT_EQ(out, expected);
    EXPECT_EQ(start("C:\\SOUNDS\\JETPACK.VOC"), "") << "the driver was ended and the file closed: it starts again";
    voice_stop();
    ASSERT_TRUE(test::run([] { voice_play_box(0); }));
}

// Every way of stopping a voice closes the box at once.
TEST_F(VoicePlayback, StopKeysAndButtonEndTheVoiceAtOnce)
{
    // The box spans columns 20 to 59 and rows 9 to 16; Stop stands at columns 24 to 32 of row 13.
    const std::string stop_button = test::sgr_press(28, 13) + test::sgr_release(28, 13);
    for (const std::string& stop : {std::string("s"), std::string("S"), std::string("\r"), std::string(" "),
                                    std::string("\x1b"), stop_button}) {
        const auto begun = std::chrono::steady_clock::now();
        std::string box_row;
        play_with_steps("C:\\SOUNDS\\LONG.VOC", {[&] {
                            box_row = test::text_at(24, 13, 9);
                            feed(stop);
                        }});
        EXPECT_LT(seconds_since(begun), 2.0) << "stopped by " << stop;
        EXPECT_EQ(voice_status.load(), 0);
        EXPECT_EQ(box_row, "  Stop   ") << "the Stop button is where the click goes";
    }
}

TEST_F(VoicePlayback, PauseHoldsTheVoiceAndContinueGoesOn)
{
    // One second of voice, paused after a third of a second for a second.
    write_bytes(host("c/SOUNDS/SHORT.VOC"), square_voc(8000));
    const auto begun = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point paused_at;
    enum { playing, paused, continued } state = playing;
    play_with_steps("C:\\SOUNDS\\SHORT.VOC", std::vector<std::function<void()>>(200, [&] {
                        if (state == playing && seconds_since(begun) >= 0.3) {
                            state = paused;
                            paused_at = std::chrono::steady_clock::now();
                            feed("p");
                        } else if (state == paused && seconds_since(paused_at) >= 1.0) {
                            state = continued;
                            feed("c");
                        }
                    }));
    EXPECT_EQ(state, continued);
    EXPECT_GT(seconds_since(begun), 1.9) << "a second of voice and a second of pause";
    const Samples out = trimmed(played());
    EXPECT_GT(longest_silence(out), 44100u * 8 / 10) << "the pause is silent";
    const Samples expected = trimmed(rendered(host("c/SOUNDS/SHORT.VOC"), host("s.wav")));
    std::size_t sounding = 0;
    for (std::size_t i = 0; i < out.size(); ++i)
        sounding += out[i] != 0;
    EXPECT_GE(sounding, expected.size() * 95 / 100) << "all of the voice was played, around the pause";
}

TEST_F(VoicePlayback, StartFailuresLeaveNothingOpen)
{
    EXPECT_EQ(start("C:\\SOUNDS\\NOPE.VOC"), "Open C:\\SOUNDS\\NOPE.VOC file error");
    EXPECT_EQ(start("C:\\SOUNDS\\TEXT.VOC"), "Not a Creative Voice File");
    ::setenv("BLASTER", "A240 I7", 1);
    EXPECT_EQ(start("C:\\SOUNDS\\JETPACK.VOC"), "Sound Blaster card not found");
    ::setenv("BLASTER", "A220 I9", 1);
    EXPECT_EQ(start("C:\\SOUNDS\\JETPACK.VOC"), "Interrupt error");
    ::unsetenv("BLASTER");
    // After every failure the driver is idle again and the file closed: a start succeeds.
    EXPECT_EQ(start("C:\\SOUNDS\\JETPACK.VOC"), "");
    voice_stop();
    ASSERT_TRUE(test::run([] { voice_play_box(0); }));
    EXPECT_EQ(voice_status.load(), 0);
}

} // namespace
