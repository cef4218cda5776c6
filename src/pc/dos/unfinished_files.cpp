// The files that a signal ending the program takes with it: new files that are not complete
// yet. A signal handler may run on any thread at any moment, so each place is published whole
// and read without a lock: its path is written first and only then given a ticket; the handler
// copies a path and removes it only when the ticket is still the same afterwards.
#include "pc/dos/files.h"

#include "pc/dos/internal.h"

#include <atomic>
#include <climits>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <unistd.h>

namespace pc::dos {

namespace {

struct Place {
    // 0: free; odd: being written; even: the path of an unfinished file.
    std::atomic<std::uint32_t> ticket{0};
    char path[PATH_MAX] = {}; // unlink takes no longer path
};
static_assert(std::atomic<std::uint32_t>::is_always_lock_free, "read from a signal handler");

Place places[8]; // the program has one unfinished file at a time; more than eight go unmarked
std::mutex places_lock; // among the program's threads; the handler never takes it
std::uint32_t last_ticket = 0;

} // namespace

namespace detail {

void mark_unfinished(const std::string& host)
{
    if (host.size() >= PATH_MAX)
        return; // no such file can have been made
    std::lock_guard lock(places_lock);
    for (Place& place : places) {
        if (place.ticket.load() != 0)
            continue;
        last_ticket += 2;
        place.ticket.store(last_ticket - 1, std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_release);
        std::memcpy(place.path, host.c_str(), host.size() + 1);
        place.ticket.store(last_ticket, std::memory_order_release);
        return;
    }
}

void release_unfinished(const std::string& host)
{
    std::lock_guard lock(places_lock);
    for (Place& place : places) {
        const std::uint32_t ticket = place.ticket.load();
        if (ticket != 0 && ticket % 2 == 0 && host == place.path)
            place.ticket.store(0);
    }
}

} // namespace detail

void remove_unfinished_files()
{
    for (Place& place : places) {
        const std::uint32_t ticket = place.ticket.load(std::memory_order_acquire);
        if (ticket == 0 || ticket % 2 != 0)
            continue;
        char path[PATH_MAX];
        std::memcpy(path, place.path, sizeof path);
        path[sizeof path - 1] = '\0';
        std::atomic_thread_fence(std::memory_order_acquire);
        if (place.ticket.load(std::memory_order_relaxed) == ticket)
            ::unlink(path);
    }
}

} // namespace pc::dos
