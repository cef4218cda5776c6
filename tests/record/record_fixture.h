// The record and open-file dialogs on the headless screen over a real folder tree mapped as DOS
// drives, opened from a stand-in main window.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/open_file_dialog.h"
#include "app/record_dialog.h"
#include "dos/dos_fixture.h"
#include "pc/console/console.h"
#include "support/headless.h"
#include "support/test_app.h"
#include "ui/application.h"
#include "ui/dialog.h"
#include "ui/event_loop.h"

namespace record_test {

inline const char* const esc = "\x1b";
inline const char* const alt_f = "\x1b" "f";
inline const char* const tab = "\t";

// The whole screen, one row after another.
inline std::string screen_text()
{
    std::string all;
    for (int row = 0; row < 25; ++row)
        all += test::row_text(row) + "\n";
    return all;
}

inline bool on_screen(const std::string& text)
{
    return screen_text().find(text) != std::string::npos;
}

// Where text first stands on the screen; {-1, -1} when nowhere.
struct Cell {
    int col = -1;
    int row = -1;
};
inline Cell find_on_screen(const std::string& text, int from_row = 0)
{
    for (int row = from_row; row < 25; ++row)
        if (const auto at = test::row_text(row).find(text); at != std::string::npos)
            return {static_cast<int>(at), row};
    return {};
}

// A row's text from col, without the blanks at its end.
inline std::string trimmed(int col, int row, int len)
{
    std::string text = test::text_at(col, row, len);
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

class DialogTest : public DosTree {
protected:
    Control keeper;

    // Maps the drives ("C=c;D=d", folders relative to the tree), makes cwd (relative to the
    // tree) the host's working directory and starts the window system.
    void start_dialogs(const std::string& map = "C=c;D=d", const std::string& cwd = "c")
    {
        start(map, cwd);
        keeper.handler = test::recording_handler;
        keeper.rect = Rect{0, 0, 0, 0, 0x07, 0x70};
        test::set_main_controls({&keeper});
        test::start_headless();
        record_dialog.controls[1] = &record_dialog;
        open_file_dialog.controls[1] = &open_file_dialog;
        open_pattern = "*.voc";
        open_dir.clear();
        default_extension = ".voc";
    }

    ~DialogTest() override { pc::console::on_starved(nullptr); }

    // After a run that ran out of input, closes the dialogs it left open, so that their static
    // records are as defined for the next test. A message box left open is gone already.
    static void close_left_open()
    {
        std::vector<Dialog*> open;
        for (Dialog* d = main_window.child; d == &record_dialog || d == &open_file_dialog; d = d->child)
            open.push_back(d);
        for (auto d = open.rbegin(); d != open.rend(); ++d) {
            current_dialog = *d;
            close_dialog(*d);
        }
        main_window.child = nullptr;
        current_dialog = &main_window;
    }

    // Runs a dialog. Whenever it waits for input the next step runs: it looks at the screen
    // and types. True when the dialog closed; its result goes to *result.
    static bool run_steps(Dialog* dialog, std::vector<std::function<void()>> steps, std::int32_t* result = nullptr)
    {
        std::size_t next = 0;
        pc::console::on_starved([&] {
            if (next < steps.size())
                steps[next++]();
        });
        std::int32_t answer = 0;
        const bool closed = test::run([&] { answer = run_dialog(dialog); });
        pc::console::on_starved(nullptr);
        EXPECT_EQ(next, steps.size()) << "every step ran";
        if (!closed)
            close_left_open();
        // What the dialog left unread (the release of the click that closed it) must not reach
        // the next run.
        test::run([] {
            std::int32_t never = 0;
            run_event_loop(&never);
        });
        if (result != nullptr)
            *result = answer;
        return closed;
    }
};

} // namespace record_test
