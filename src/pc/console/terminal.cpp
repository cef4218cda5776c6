#include "pc/console/terminal.h"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "pc/dos/files.h"

namespace pc::console::terminal {

namespace {

// Alt as an ESC prefix (xterm's metaSendsEscape, its setting saved first: by default xterm sets
// the eighth bit instead, which reads as an accented letter), alternate screen, no autowrap,
// hidden cursor, all mouse motion in SGR form; the question for the terminal's cursor style, then
// one for its device attributes, which every terminal answers, so that its answer with none to
// the first before it means the terminal cannot tell (both asked before the screen is cleared,
// so that a terminal that shows a question it does not know leaves nothing of it); plain
// colours, cleared screen. GNU screen is not asked for the cursor style: it hands the text of a
// device control string on to the terminal it runs in, which prints it.
constexpr std::string_view take_start = "\x1b[?1036s\x1b[?1036h"
                                        "\x1b[?1049h\x1b[?7l\x1b[?25l\x1b[?1000h\x1b[?1003h\x1b[?1006h";
constexpr std::string_view cursor_style_question = "\x1bP$q q\x1b\\";
constexpr std::string_view take_end = "\x1b[c\x1b[0m\x1b[H\x1b[2J";

struct TakeSequence {
    char bytes[96];
    std::size_t size;
};

TakeSequence make_take(bool ask_cursor_style)
{
    TakeSequence t{};
    for (std::string_view part : {take_start, ask_cursor_style ? cursor_style_question : std::string_view(""), take_end}) {
        std::memcpy(t.bytes + t.size, part.data(), part.size());
        t.size += part.size();
    }
    return t;
}

TakeSequence take_sequence = make_take(true);

// Everything above undone, in reverse: the screen cleared (where a terminal keeps no alternate
// screen, as GNU screen by default, the workbench's last picture would stay), the cursor shown,
// its style put back where the workbench may have changed it (only once the terminal has told
// its own), the saved Alt setting put back. Made ahead, so that a signal handler only writes it.
struct GiveBack {
    char bytes[112];
    std::size_t size;
};

// `cursor_style`: the terminal's own, or negative where the workbench never changes it.
GiveBack make_give_back(int cursor_style)
{
    char number[8] = "\x1b[";
    std::size_t digits = 0;
    if (cursor_style >= 0 && cursor_style <= 999) {
        char* end = std::to_chars(number + 2, number + 5, cursor_style).ptr;
        *end++ = ' ';
        *end++ = 'q';
        digits = static_cast<std::size_t>(end - number);
    }
    GiveBack g{};
    for (std::string_view part : {std::string_view("\x1b[?1006l\x1b[?1003l\x1b[?1000l\x1b[0m\x1b[H\x1b[2J"),
                                  std::string_view(number, digits),
                                  std::string_view("\x1b[?25h\x1b[?7h\x1b[?1049l\x1b[?1036r")}) {
        std::memcpy(g.bytes + g.size, part.data(), part.size());
        g.size += part.size();
    }
    return g;
}

// Two of them, so that a new one is written while a handler on another thread may still read
// the one in use, which is then switched over in one atomic step.
GiveBack give_back_sequences[2] = {make_give_back(-1), make_give_back(-1)};
std::atomic<int> give_back_in_use{0};

int tty_fd = -1;
int wake_pipe[2] = {-1, -1};
termios saved_mode{};
volatile sig_atomic_t is_taken = 0;
volatile sig_atomic_t resized = 0;
volatile sig_atomic_t continued = 0;
bool handlers_installed = false;

// Async-signal-safe write of a whole buffer.
void raw_write(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN) {
                pollfd p{fd, POLLOUT, 0};
                ::poll(&p, 1, 100);
                continue;
            }
            return;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

void enter_raw_mode()
{
    termios raw = saved_mode;
    raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INPCK | ISTRIP | IXON);
    raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    raw.c_cflag |= CS8;
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    ::tcsetattr(tty_fd, TCSAFLUSH, &raw);
    raw_write(tty_fd, take_sequence.bytes, take_sequence.size);
}

void leave_raw_mode()
{
    const GiveBack& g = give_back_sequences[give_back_in_use.load()];
    raw_write(tty_fd, g.bytes, g.size);
    ::tcsetattr(tty_fd, TCSAFLUSH, &saved_mode);
}

void signal_wake()
{
    if (wake_pipe[1] >= 0) {
        const char b = 1;
        [[maybe_unused]] const ssize_t n = ::write(wake_pipe[1], &b, 1);
    }
}

void on_fatal_signal(int sig)
{
    pc::dos::remove_unfinished_files(); // an edit or recording cut short leaves nothing behind
    if (is_taken) {
        leave_raw_mode();
        is_taken = 0;
    }
    // Die of the same signal, as if nothing had caught it.
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

void on_stop(int)
{
    const int saved_errno = errno;
    const bool was_taken = is_taken;
    if (was_taken)
        leave_raw_mode();
    ::signal(SIGTSTP, SIG_DFL);
    // The signal is blocked while its handler runs: let the stop through now.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    ::sigprocmask(SIG_UNBLOCK, &stop, nullptr);
    ::raise(SIGTSTP);
    // Running again.
    struct sigaction sa{};
    sa.sa_handler = on_stop;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGTSTP, &sa, nullptr);
    if (was_taken) {
        enter_raw_mode();
        continued = 1;
        signal_wake();
    }
    errno = saved_errno;
}

void on_resize(int)
{
    const int saved_errno = errno;
    resized = 1;
    signal_wake();
    errno = saved_errno;
}

void install_handlers()
{
    if (handlers_installed)
        return;
    handlers_installed = true;
    struct sigaction sa{};
    sigemptyset(&sa.sa_mask);

    sa.sa_handler = on_fatal_signal;
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
        ::sigaction(sig, &sa, nullptr);
#if !defined(__SANITIZE_ADDRESS__)
    // A crash too gives the terminal back before the process dies (the sanitizers keep their own
    // handlers for these).
    sa.sa_flags = SA_RESETHAND;
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
        ::sigaction(sig, &sa, nullptr);
    sa.sa_flags = 0;
#endif
    sa.sa_handler = on_stop;
    ::sigaction(SIGTSTP, &sa, nullptr);
    sa.sa_handler = on_resize;
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGWINCH, &sa, nullptr);
}

} // namespace

// GNU screen names its session in STY; tmux, run inside screen, is asked itself.
bool inside_gnu_screen()
{
    const char* sty = std::getenv("STY");
    const char* tmux = std::getenv("TMUX");
    return sty && *sty && !(tmux && *tmux);
}

bool open()
{
    if (tty_fd >= 0)
        return true;
    take_sequence = make_take(!inside_gnu_screen());
    tty_fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (tty_fd < 0)
        return false;
    if (::pipe2(wake_pipe, O_NONBLOCK | O_CLOEXEC) != 0)
        wake_pipe[0] = wake_pipe[1] = -1;
    return true;
}

void take()
{
    if (is_taken || tty_fd < 0)
        return;
    ::tcgetattr(tty_fd, &saved_mode);
    install_handlers();
    // Block the signals while switching, so that a handler never sees half a change.
    sigset_t block, old;
    sigemptyset(&block);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP})
        sigaddset(&block, sig);
    ::sigprocmask(SIG_BLOCK, &block, &old);
    enter_raw_mode();
    is_taken = 1;
    ::sigprocmask(SIG_SETMASK, &old, nullptr);
}

void give_back()
{
    if (!is_taken)
        return;
    sigset_t block, old;
    sigemptyset(&block);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP})
        sigaddset(&block, sig);
    ::sigprocmask(SIG_BLOCK, &block, &old);
    leave_raw_mode();
    is_taken = 0;
    ::sigprocmask(SIG_SETMASK, &old, nullptr);
}

void give_back_cursor_style(int style)
{
    const int next = 1 - give_back_in_use.load();
    give_back_sequences[next] = make_give_back(style);
    give_back_in_use.store(next);
}

bool taken()
{
    return is_taken != 0;
}

void write_all(std::string_view bytes)
{
    if (tty_fd >= 0)
        raw_write(tty_fd, bytes.data(), bytes.size());
}

std::size_t read_some(char* buffer, std::size_t size)
{
    if (tty_fd < 0)
        return 0;
    for (;;) {
        const ssize_t n = ::read(tty_fd, buffer, size);
        if (n > 0)
            return static_cast<std::size_t>(n);
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0) // the terminal hung up without a signal reaching us: end as on SIGHUP
            ::raise(SIGHUP);
        return 0;
    }
}

bool wait(int timeout_ms)
{
    pollfd fds[2] = {{tty_fd, POLLIN, 0}, {wake_pipe[0], POLLIN, 0}};
    const int n = ::poll(fds, wake_pipe[0] >= 0 ? 2 : 1, timeout_ms);
    if (n <= 0)
        return false;
    if (fds[1].revents & POLLIN) {
        char drain[64];
        while (::read(wake_pipe[0], drain, sizeof drain) > 0) {
        }
    }
    return (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

void size(int& cols, int& rows)
{
    winsize ws{};
    if (tty_fd >= 0 && ::ioctl(tty_fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
        cols = ws.ws_col;
        rows = ws.ws_row;
        return;
    }
    cols = 80;
    rows = 25;
}

bool take_resized()
{
    const bool r = resized != 0;
    resized = 0;
    return r;
}

bool take_continued()
{
    const bool c = continued != 0;
    continued = 0;
    return c;
}

void wake()
{
    signal_wake();
}

} // namespace pc::console::terminal
