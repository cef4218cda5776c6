/*
 * Supplies the main window and the table set-up that the window system expects from an
 * application, and logs messages for tests to compare. set_main_controls builds the control table
 * before the start; from then on the main window's handler and recording_handler append to
 * received before they act on a message. Nothing here empties received, so a test that wants only
 * its own messages has to clear it.
 */
#include "support/test_app.h"

#include "ui/application.h"
#include "ui/dialog.h"
#include "ui/screen.h"

namespace test {

std::vector<Received> received;

namespace {

std::vector<Control*> table = {nullptr, nullptr};
std::vector<std::int16_t> targets = {0, 0};

std::int16_t test_main_handler(std::int16_t index, std::int16_t message, std::int16_t p1, std::intptr_t p2)
{
    received.push_back({index, message, p1, p2});
    switch (message) {
    case MSG_DRAW:
        claim_rect(main_window.rect, static_cast<std::uint16_t>(index));
        draw_control_box(index, 0);
        return 0;
    case MSG_FOCUS_IN:
        focus_step(index, p1);
        return 0;
    case MSG_OPEN:
        // The rectangle is made for 25 rows; on opening, its bottom follows the real screen, so 50
        // rows give 49.
        main_window.rect.y2 = static_cast<std::int16_t>(screen_rows - 1);
        return 0;
    default:
        return 0;
    }
}

} // namespace

std::int16_t recording_handler(std::int16_t index, std::int16_t message, std::int16_t p1, std::intptr_t p2)
{
    received.push_back({index, message, p1, p2});
    if (message == MSG_DRAW) {
        claim_rect(control_at(index)->rect, static_cast<std::uint16_t>(index));
        draw_control_box(index, 0);
        return 0;
    }
    // Drawing is finished above; every other message gets its usual treatment after being logged.
    return default_handler(index, message, p1, p2);
}

void set_main_controls(std::vector<Control*> controls)
{
    // Entries 0 and 1 are reserved, so the first control passed in gets index 2.
    table.assign(2, nullptr);
    table.insert(table.end(), controls.begin(), controls.end());
    targets.assign(table.size(), 1);
    targets[0] = targets[1] = 0;
    // The window keeps pointers into these vectors, so they are taken once both have their final
    // size. The next call may move the storage.
    main_window.controls = table.data();
    main_window.targets = targets.data();
    // count is the index of the last entry, not the number of entries: three controls make a table
    // of five and a count of 4.
    main_window.count = static_cast<std::int16_t>(table.size() - 1);
    table[1] = &main_window;
}

} // namespace test

// Defined outside the namespace because the window system refers to it by its global name.
Dialog main_window = [] {
    Dialog d;
    d.handler = test::test_main_handler;
    d.rect = Rect{0, 0, 79, 24, 0x10, 0x10};
    return d;
}();

void set_up_dialog_tables()
{
    // The tests fill the table with set_main_controls before the window system starts.
}
