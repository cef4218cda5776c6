// Every dialog of the workbench, run on the headless screen under the real main window: its
// control table is filled up to its count, Tab and Shift-Tab taken twice round it always leave
// the focus on a control that keeps it, and Esc still reaches the dialog afterwards.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "app/edit_progress.h"
#include "app/join_dialog.h"
#include "app/open_file_dialog.h"
#include "app/play_dialog.h"
#include "app/record_dialog.h"
#include "app/trim_dialog.h"
#include "controls/help_window.h"
#include "controls/message_box.h"
#include "dos/dos_fixture.h"
#include "pc/console/console.h"
#include "support/headless.h"
#include "ui/application.h"
#include "ui/dialog.h"
#include "ui/event_loop.h"

namespace {

const char* const tab = "\t";
const char* const shift_tab = "\x1b[Z";
const char* const esc = "\x1b";

struct DialogCase {
    const char* name;
    std::function<void()> run;  // shows the dialog until it closes
    const char* esc_asks = nullptr; // what Esc shows instead of closing (answered Yes)
    friend void PrintTo(const DialogCase& c, std::ostream* os) { *os << c.name; }
};

std::string screen_text()
{
    std::string all;
    for (int row = 0; row < 25; ++row)
        all += test::row_text(row) + "\n";
    return all;
}

// Runs the dialog and, each time it waits for input, types the next key: Tab until the focus
// has gone twice round, Shift-Tab as often, then Esc. What the focus rested on after each key
// goes to forward and backward.
struct KeyRounds {
    Dialog* dialog = nullptr;
    int keys = 0; // Tabs, and then Shift-Tabs, to send
    int sent = 0;
    std::vector<std::int16_t> forward;
    std::vector<std::int16_t> backward;
    bool esc_sent = false;
    bool answered = false;

    void next(const char* esc_asks)
    {
        if (esc_sent) {
            if (esc_asks != nullptr && !answered && screen_text().find(esc_asks) != std::string::npos) {
                answered = true;
                test::type("y");
            }
            return; // nothing more: the dialog had to close
        }
        if (dialog == nullptr) {
            dialog = current_dialog;
            for (std::int16_t i = 1; i <= dialog->count; ++i)
                EXPECT_NE(dialog->controls[i], nullptr) << "entry " << i << " of " << dialog->count;
            keys = 2 * dialog->count; // more than twice round: not every entry keeps the focus
        } else {
            EXPECT_EQ(current_dialog, dialog) << "a key opened something else";
            EXPECT_GE(focus_index, 2) << "the dialog passes the focus on";
            EXPECT_NE(control_at(focus_index), nullptr) << "focus on entry " << focus_index;
            (sent <= keys ? forward : backward).push_back(focus_index);
        }
        if (sent < 2 * keys) {
            test::type(sent++ < keys ? tab : shift_tab);
        } else {
            esc_sent = true;
            test::type(esc);
        }
    }
};

class EveryDialog : public DosTree, public testing::WithParamInterface<DialogCase> {
protected:
    void SetUp() override
    {
        start("C=c", "c");
        test::start_headless();
    }
};

TEST_P(EveryDialog, KeepsTheKeyboardRoundTabAndShiftTab)
{
    KeyRounds rounds;
    pc::console::on_starved([&] { rounds.next(GetParam().esc_asks); });
    const bool closed = test::run(GetParam().run);
    pc::console::on_starved(nullptr);
    EXPECT_TRUE(rounds.esc_sent) << "the focus went round both ways";
    EXPECT_TRUE(closed) << "Esc was heard\n" << screen_text();
    EXPECT_FALSE(rounds.forward.empty());
    EXPECT_EQ(std::set(rounds.forward.begin(), rounds.forward.end()),
              std::set(rounds.backward.begin(), rounds.backward.end()))
        << "Shift-Tab stops where Tab does";
}

std::function<void()> run_dialog_of(Dialog* dialog)
{
    return [dialog] { run_dialog(dialog); };
}

INSTANTIATE_TEST_SUITE_P(
    Dialogs, EveryDialog,
    testing::Values(DialogCase{"MainWindow", [] { run_event_loop(&main_window.result); }, "Exit to DOS?"},
                    DialogCase{"Play", run_dialog_of(&play_dialog)},
                    DialogCase{"Record", run_dialog_of(&record_dialog)},
                    DialogCase{"OpenFile", run_dialog_of(&open_file_dialog)},
                    DialogCase{"Join", run_dialog_of(&join_dialog)},
                    DialogCase{"Trim",
                               [] {
                                   trim_input = "C:\\TAKE1.VOC";
                                   trim_length = 2.5;
                                   run_dialog(&trim_dialog);
                               }},
                    DialogCase{"Progress", run_dialog_of(&progress_box)},
                    DialogCase{"MessageBox", [] { message_box(1, "Go on?", "Question", BUTTONS_YES_NO_CANCEL); }},
                    DialogCase{"Help", [] { help_window(1, "sonatm.hlp", 0x70); }}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

int main(int argc, char** argv)
{
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    ::unsetenv("BLASTER");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
