// Terminal input to DOS key codes and mouse reports, for the sequences that xterm, tmux, rxvt,
// the Linux console, VTE, Konsole, kitty and Alacritty send.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/console/input_decoder.h"

using pc::console::decode_input;
using pc::console::decode_pause;
using pc::console::InputDecoder;
using pc::console::InputEvent;

namespace {

// Decodes bursts of terminal bytes; an empty burst stands for a pause. Ends with a pause.
std::vector<InputEvent> events_of(const std::vector<std::string>& bursts)
{
    // One decoder serves all the bursts, so bytes held back at the end of one read are still there
    // for the next. A fresh decoder per burst would make the split-sequence cases meaningless.
    InputDecoder d;
    std::vector<InputEvent> events;
    for (const auto& b : bursts) {
        if (b.empty())
            decode_pause(d, events);
        else
            decode_input(d, b, events);
    }
    // The closing pause settles what is still held. A lone ESC could be the start of a sequence,
    // so it becomes key 27 only here; without this call the "lone Esc after a pause" row would see
    // no key.
    decode_pause(d, events);
    return events;
}

// Keeps key events only. An empty result therefore means no keys, not no events: "\x1b[?1;2c"
// gives an empty list here, though TerminalAnswers counts the same bytes as a device-attribute
// answer.
std::vector<int> keys_of(const std::vector<std::string>& bursts)
{
    std::vector<int> keys;
    for (const auto& e : events_of(bursts))
        if (e.kind == InputEvent::key)
            keys.push_back(e.key_code);
    return keys;
}

// Expected codes are positive for characters and control keys (13 is Enter, 0x82 is é in code page
// 437) and negative for DOS extended keys, whose scan code is negated: Up is scan code 72, so -72.
struct KeyCase {
    const char* what;
    // A std::string can hold a zero byte, which the Ctrl-@ row needs; that row passes the length 2
    // because a plain literal would stop at the zero.
    std::string bytes;
    std::vector<int> keys;
    // GoogleTest finds this by argument-dependent lookup and prints the label in place of a dump
    // of the struct.
    friend void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.what; }
};

class KeyTable : public testing::TestWithParam<KeyCase> {};

TEST_P(KeyTable, DecodesToDosCodes)
{
    EXPECT_EQ(keys_of({GetParam().bytes}), GetParam().keys) << GetParam().what;
}

// A hex escape takes in all the hex digits after it, so literals are split where a digit or a
// letter from a to f follows: "\x1b" "a" is ESC and a, while "\x1ba" would be one escape. In xterm
// sequences the modifier parameter is 1 plus Shift 1, Alt 2 and Ctrl 4, so "1;5P" is Ctrl-F1, -94.
// The same final R serves two purposes: "1;1R" carries no modifier and is dropped as a position
// report, while "1;2R" is Shift-F3, -86.
INSTANTIATE_TEST_SUITE_P(
    Terminals, KeyTable,
    testing::Values(
        KeyCase{"letters and Enter", "aZ\r", {'a', 'Z', 13}},
        KeyCase{"Tab, Backspace (DEL), Ctrl-H", "\t\x7f\x08", {9, 8, 8}},
        KeyCase{"Ctrl-A, Ctrl-@", std::string("\x01\x00", 2), {1, -3}},
        KeyCase{"arrows, normal mode", "\x1b[A\x1b[B\x1b[C\x1b[D", {-72, -80, -77, -75}},
        KeyCase{"arrows, application mode", "\x1bOA\x1bOB\x1bOC\x1bOD", {-72, -80, -77, -75}},
        KeyCase{"Home/End xterm", "\x1b[H\x1b[F\x1bOH\x1bOF", {-71, -79, -71, -79}},
        KeyCase{"Home/End tmux and Linux console", "\x1b[1~\x1b[4~", {-71, -79}},
        KeyCase{"Home/End rxvt", "\x1b[7~\x1b[8~", {-71, -79}},
        KeyCase{"Insert Delete PgUp PgDn", "\x1b[2~\x1b[3~\x1b[5~\x1b[6~", {-82, -83, -73, -81}},
        KeyCase{"F1-F4 xterm", "\x1bOP\x1bOQ\x1bOR\x1bOS", {-59, -60, -61, -62}},
        KeyCase{"F1-F4 vt220", "\x1b[11~\x1b[12~\x1b[13~\x1b[14~", {-59, -60, -61, -62}},
        KeyCase{"F1-F5 Linux console", "\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E", {-59, -60, -61, -62, -63}},
        KeyCase{"F5-F12", "\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~\x1b[23~\x1b[24~",
                {-63, -64, -65, -66, -67, -68, -133, -134}},
        KeyCase{"Shift-Tab", "\x1b[Z", {-15}},
        KeyCase{"Shift-F1 and Ctrl-F1 (xterm)", "\x1b[1;2P\x1b[1;5P", {-84, -94}},
        KeyCase{"Ctrl and Alt arrows", "\x1b[1;5C\x1b[1;5D\x1b[1;3A", {-116, -115, -152}},
        KeyCase{"Ctrl-PgUp, Ctrl-End", "\x1b[5;5~\x1b[1;5F", {-132, -117}},
        KeyCase{"Shift-arrow is the arrow", "\x1b[1;2B", {-80}},
        // Alt+letter is ESC and the letter in xterm (with metaSendsEscape, which the console asks
        // for), tmux, rxvt, the Linux console, VTE, Konsole, kitty and Alacritty alike.
        KeyCase{"Alt+letters as ESC + letter", "\x1bp\x1br\x1bg\x1bs\x1b" "a\x1b" "f\x1bq\x1bm",
                {-25, -19, -34, -31, -30, -33, -16, -50}},
        KeyCase{"Alt+Shift+letters", "\x1bP\x1bR", {-25, -19}},
        KeyCase{"Alt+Shift+P, then a letter", "\x1bPx", {-25, 'x'}},
        KeyCase{"xterm's own eighth-bit Alt+P (U+00F0) is no key", "\xc3\xb0", {}},
        KeyCase{"kitty's CSI u keys come only in keyboard modes never asked for", "\x1b[112;3u", {}},
        KeyCase{"Alt+digits", "\x1b" "1\x1b" "0", {-120, -129}},
        KeyCase{"code page 437 letters from UTF-8", "\xc3\xa9\xc3\x9c\xe2\x96\x91", {0x82, 0x9A, 0xB0}},
        KeyCase{"a character outside code page 437 is dropped", "\xe2\x82\xac" "x", {'x'}},
        KeyCase{"focus reports and unknown sequences give nothing", "\x1b[I\x1b[O\x1b[99~\x1b[?1;2c", {}},
        KeyCase{"Esc then an Esc sequence", "\x1b\x1b[A", {27, -72}},
        KeyCase{"lone Esc after a pause", "\x1b", {27}},
        // What terminals send of their own, never asked for, is read to its end and dropped.
        KeyCase{"an OSC colour answer ended by BEL", "\x1b]11;rgb:0000/0000/0000\ax", {'x'}},
        KeyCase{"an OSC string ended by ST", "\x1b]0;title\x1b\\x", {'x'}},
        KeyCase{"APC and PM strings", "\x1b_Gi=1;OK\x1b\\\x1b^note\x1b\\x", {'x'}},
        KeyCase{"a start of string", "\x1bXsos\x1b\\x", {'x'}},
        KeyCase{"a device control string of any kind", "\x1bPq###\x1b\\x", {'x'}},
        KeyCase{"a cursor position report", "\x1b[12;40R\x1b[1;1Rx", {'x'}},
        KeyCase{"F3 with a modifier is F3", "\x1b[1;2R\x1b[1;5R", {-86, -96}},
        KeyCase{"Alt+Tab in one read is no key", "\x1b\tx", {'x'}},
        KeyCase{"Alt+X and Alt+] typed alone", "\x1bX\x1b]", {-45}}));

// The Linux console sends ESC TAB for Shift+Tab in some keymaps.
TEST(InputDecoder, EscTabIsShiftTabOnTheLinuxConsole)
{
    InputDecoder d;
    // The flag decides what these two bytes mean. With it left at its default, the "Alt+Tab in one
    // read" row expects no key from them.
    d.linux_console = true;
    std::vector<InputEvent> events;
    decode_input(d, "\x1b\t", events);
    decode_pause(d, events);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].key_code, -15);
}

// A 2,000-byte OSC string, in reads of any size, leaves nothing but the key after it.
TEST(InputDecoder, LongTerminalStringsAreDroppedToTheirEnd)
{
    const std::string osc = "\x1b]52;c;" + std::string(2000, 'A') + "\a";
    EXPECT_EQ(keys_of({osc + "x"}), std::vector<int>{'x'});
    // The middle read holds neither the start nor the end of the string, so the decoder has to
    // remember between reads that it is inside one; otherwise those 700 letters would come out as
    // keys.
    EXPECT_EQ(keys_of({osc.substr(0, 700), osc.substr(700, 700), osc.substr(1400) + "y"}), std::vector<int>{'y'});
    const std::string apc = "\x1b_" + std::string(2000, 'b') + "\x1b\\";
    EXPECT_EQ(keys_of({apc.substr(0, 1000), apc.substr(1000) + "z"}), std::vector<int>{'z'});
}

TEST(InputDecoder, SequenceSplitAcrossReadsIsOneKey)
{
    // There is no empty burst between these reads. A pause after the first would turn the ESC into
    // key 27 and leave "[" and "A" to be read as typed characters.
    EXPECT_EQ(keys_of({"\x1b", "[", "A"}), std::vector<int>{-72});
    EXPECT_EQ(keys_of({"\x1b[1", "5~"}), std::vector<int>{-63});
    // A UTF-8 character cut between its two bytes is held in the same way and gives one code page
    // 437 letter.
    EXPECT_EQ(keys_of({"\xc3", "\xa9"}), std::vector<int>{0x82});
}

TEST(InputDecoder, UnfinishedSequenceWaitsForMoreBytes)
{
    InputDecoder d;
    std::vector<InputEvent> events;
    // Calls the decoder directly because events_of ends with a pause, which would settle the held
    // bytes before they could be looked at.
    decode_input(d, "\x1b[", events);
    EXPECT_TRUE(events.empty());
    EXPECT_FALSE(d.pending.empty());
}

// A sequence longer than 64 bytes is dropped up to its end, wherever the reads cut it; what
// follows it is read as usual.
struct LongCase {
    const char* what;
    std::vector<std::string> bursts;
    std::vector<int> keys;
    friend void PrintTo(const LongCase& c, std::ostream* os) { *os << c.what; }
};

class LongSequences : public testing::TestWithParam<LongCase> {};

TEST_P(LongSequences, AreDroppedWhole)
{
    EXPECT_EQ(keys_of(GetParam().bursts), GetParam().keys) << GetParam().what;
}

// ESC [ < and 61 digits make exactly 64 bytes, so the final M is the 65th, the shortest report
// over the limit.
const std::string digits61(61, '7');

INSTANTIATE_TEST_SUITE_P(
    Limits, LongSequences,
    testing::Values(
        LongCase{"mouse report of 65 bytes", {"\x1b[<" + digits61 + "Mx"}, {'x'}},
        LongCase{"70 ones and a tilde", {"\x1b[" + std::string(70, '1') + "~x"}, {'x'}},
        LongCase{"3,004-byte mouse report", {"\x1b[<" + std::string(3000, '5') + "Mx"}, {'x'}},
        LongCase{"cut into reads", {"\x1b[<" + digits61, "1;2", "3M", "x"}, {'x'}},
        LongCase{"cut by pauses", {"\x1b[<" + digits61 + "9", "", "12", "", "M", "x"}, {'x'}},
        LongCase{"ended by Enter", {"\x1b[" + std::string(100, '1') + "\r"}, {13}},
        LongCase{"ended by the next sequence", {"\x1b[" + std::string(100, '1') + "\x1b[A"}, {-72}},
        LongCase{"device control string", {"\x1bP1$r" + std::string(200, 'a') + "\x1b\\x"}, {'x'}},
        LongCase{"device control string cut into reads", {"\x1bP1$r" + std::string(70, 'a'), "bc\x1b", "\\x"}, {'x'}},
        LongCase{"device control string ended by the Esc key", {"\x1bP1$r" + std::string(70, 'a') + "\x1b", ""},
                 {27}}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(InputDecoder, SequenceOfExactly64BytesIsRead)
{
    // A mouse report padded with zeros to the limit: ESC [ < 0 ; 0...05 ; 3 M.
    const std::string report = "\x1b[<0;" + std::string(64 - 9, '0') + "5;3M";
    // Guards the arithmetic above: 5 bytes of opening, 55 zeros and the 4 bytes "5;3M" make 64. If
    // the text is edited to another length, the test stops here and does not quietly check a
    // different case.
    ASSERT_EQ(report.size(), 64u);
    const auto events = events_of({report});
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, InputEvent::mouse);
    // Reports count from 1 and events from 0, so column 5 and row 3 arrive as 4 and 2.
    EXPECT_EQ(events[0].col, 4);
    EXPECT_EQ(events[0].row, 2);
}

TEST(InputDecoder, SequenceThatNeverEndsKeepsNoMoreThanItsLimit)
{
    for (const std::string start : {"\x1b[", "\x1bP1"}) {
        InputDecoder d;
        std::vector<InputEvent> events;
        decode_input(d, start, events);
        for (int i = 0; i < 1000; ++i) {
            decode_input(d, std::string(1000, '1'), events);
            // Ten pauses fall among the thousand reads. They must neither end the dropping nor
            // release the held digits as keys, which the check for no events after the loop
            // confirms.
            if (i % 100 == 0)
                decode_pause(d, events);
            // Checked after each read, so growth is caught at once and the fatal assertion ends
            // the test at the first failure.
            ASSERT_LE(d.pending.size(), 64u) << "after " << i << " reads";
        }
        EXPECT_TRUE(events.empty());
    }
}

// The terminal's answers to the console's questions: its cursor style and its device attributes.
struct AnswerCase {
    const char* what;
    std::vector<std::string> bursts;
    // An empty list means no style event at all, which differs from a list holding none, where the
    // terminal did reply but could not tell its style.
    std::vector<int> styles; // cursor-style answers, in order
    int attributes;          // device-attribute answers
    std::vector<int> keys;
    friend void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.what; }
};

class TerminalAnswers : public testing::TestWithParam<AnswerCase> {};

TEST_P(TerminalAnswers, AreAnswersAndNeverKeys)
{
    std::vector<int> styles, keys;
    int attributes = 0;
    // Events are sorted by kind, so order is compared within the styles and within the keys, not
    // between them. Mouse events are passed over.
    for (const auto& e : events_of(GetParam().bursts)) {
        if (e.kind == InputEvent::cursor_style)
            styles.push_back(e.style);
        else if (e.kind == InputEvent::attributes)
            ++attributes;
        else if (e.kind == InputEvent::key)
            keys.push_back(e.key_code);
    }
    EXPECT_EQ(styles, GetParam().styles);
    EXPECT_EQ(attributes, GetParam().attributes);
    EXPECT_EQ(keys, GetParam().keys);
}

constexpr int none = pc::console::no_cursor_style;

// "1$r2 q" gives style 2 and a missing number gives 0, but "2;3" and "12345" give no event. In the
// "cut into reads" row the first read is just ESC P, which is also Alt+Shift+P (-25); with no
// pause after it, it must wait and become part of the answer.
INSTANTIATE_TEST_SUITE_P(
    Answers, TerminalAnswers,
    testing::Values(
        AnswerCase{"steady block, then attributes", {"\x1bP1$r2 q\x1b\\\x1b[?64;1;2;6;22c"}, {2}, 1, {}},
        AnswerCase{"style without a number", {"\x1bP1$r q\x1b\\"}, {0}, 0, {}},
        AnswerCase{"the terminal cannot tell", {"\x1bP0$r\x1b\\\x1b[?1;2c"}, {none}, 1, {}},
        AnswerCase{"among keys", {"a\x1bP1$r4 q\x1b\\b\x1b[?6cc"}, {4}, 1, {'a', 'b', 'c'}},
        AnswerCase{"among mouse reports", {"\x1b[<0;5;3M\x1bP1$r6 q\x1b\\\x1b[<0;5;3m"}, {6}, 0, {}},
        AnswerCase{"cut into reads", {"\x1bP", "1$r", "2 q\x1b", "\\x"}, {2}, 0, {'x'}},
        AnswerCase{"cut by a pause: dropped, never typed", {"\x1bP1$r2", "", " q\x1b\\x"}, {}, 0, {'x'}},
        AnswerCase{"answers to questions never asked", {"\x1bP>|XTerm(379)\x1b\\\x1bP1$r0;1m\x1b\\"}, {}, 0, {}},
        AnswerCase{"a style that is no number", {"\x1bP1$r2;3 q\x1b\\\x1bP1$r12345 q\x1b\\"}, {}, 0, {}}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

struct MouseSeen {
    int col, row;
    // A bit mask of the buttons held after the event: 1 is left, 2 is right, 0 is none.
    std::uint16_t buttons;
    bool operator==(const MouseSeen&) const = default;
};

// Feeds one burst without a closing pause, so only reports complete in these bytes are seen.
std::vector<MouseSeen> mouse_of(const std::string& bytes)
{
    InputDecoder d;
    std::vector<InputEvent> events;
    decode_input(d, bytes, events);
    std::vector<MouseSeen> seen;
    for (const auto& e : events)
        if (e.kind == InputEvent::mouse)
            seen.push_back({e.col, e.row, e.buttons});
    return seen;
}

TEST(InputDecoder, SgrPressDragReleaseInOneBurst)
{
    // Adding 32 to the button number marks movement, so 32 is a drag with the left button and 35
    // (32 + 3) is movement with none held. A final M is a press or movement, a lowercase m a
    // release.
    const auto seen = mouse_of("\x1b[<0;5;3M\x1b[<32;6;3M\x1b[<32;7;4M\x1b[<0;7;4m\x1b[<35;9;9M");
    const std::vector<MouseSeen> expected = {{4, 2, 1}, {5, 2, 1}, {6, 3, 1}, {6, 3, 0}, {8, 8, 0}};
    EXPECT_EQ(seen, expected);
}

TEST(InputDecoder, RightButtonAndWheelLeaveTheLeftButtonAlone)
{
    // Three reports give two mouse events, since wheel code 64 yields none. Its low two bits are
    // 0, the left button's number, so a decoder looking at those alone would report a left press.
    const auto seen = mouse_of("\x1b[<2;1;1M\x1b[<64;1;1M\x1b[<2;1;1m");
    const std::vector<MouseSeen> expected = {{0, 0, 2}, {0, 0, 0}};
    EXPECT_EQ(seen, expected);
}

TEST(InputDecoder, OldX10MouseReports)
{
    // Press at column 10, row 5 (1-based 11, 6), then release.
    const auto seen = mouse_of(std::string("\x1b[M") + char(32) + char(33 + 10) + char(33 + 5) + "\x1b[M" + char(35) +
                               char(33 + 10) + char(33 + 5));
    const std::vector<MouseSeen> expected = {{10, 5, 1}, {10, 5, 0}};
    EXPECT_EQ(seen, expected);
}

TEST(InputDecoder, KeysAndMouseKeepTheirOrder)
{
    InputDecoder d;
    std::vector<InputEvent> events;
    decode_input(d, "a\x1b[<0;1;1M\r\x1b[<0;1;1m", events);
    // Looks at the unfiltered list, because keys_of and mouse_of each drop the other kind and
    // cannot show how they interleave. The assertion is fatal, which keeps the indexing below in
    // range.
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].kind, InputEvent::key);
    EXPECT_EQ(events[1].kind, InputEvent::mouse);
    EXPECT_EQ(events[2].key_code, 13);
    EXPECT_EQ(events[3].buttons, 0);
}

} // namespace
