#include "app/dispatch/worker_threads.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <condition_variable>
#include <mutex>
#include <thread>

#include "app/dispatch/diagnostics.h"

namespace lunvek {

namespace {

// Never destroyed: a detached worker may still finish while the process runs its exit handlers.
struct Census {
    std::mutex mutex;
    std::condition_variable all_done;
    int running = 0;
};

Census& census() {
    static auto* instance = new Census;
    return *instance;
}

// What the workers freed (a search's pages, the start-up requests' buffers) glibc keeps in its arenas, each
// worker thread's own included, and a window left open would sit that much heavier. Given back once no
// worker runs, so that no work in progress pays for it.
void return_freed_memory() {
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

}  // namespace

bool start_worker(std::function<void()> routine) {
    Census& c = census();
    {
        std::lock_guard lock(c.mutex);
        ++c.running;
    }
    try {
        std::thread([routine = std::move(routine), &c]() mutable {
            try {
                routine();
            } catch (...) {  // the program's failures are quiet results, never exceptions: this is a bug
                report_fault("a worker", std::current_exception());
            }
            // What the routine owns (perhaps the last reference to the context) goes first: once the count
            // reaches zero the program may exit, and no destructor may still be running here then.
            routine = nullptr;
            bool last = false;
            {
                std::lock_guard lock(c.mutex);
                last = c.running == 1;
            }
            if (last) {
                return_freed_memory();  // before the count says none run: the program may exit after that
            }
            std::lock_guard lock(c.mutex);
            if (--c.running == 0) {
                c.all_done.notify_all();
            }
        }).detach();
        return true;
    } catch (const std::system_error&) {
        std::lock_guard lock(c.mutex);
        --c.running;
        return false;
    }
}

int running_workers() {
    Census& c = census();
    std::lock_guard lock(c.mutex);
    return c.running;
}

bool wait_for_workers(std::chrono::milliseconds limit) {
    Census& c = census();
    std::unique_lock lock(c.mutex);
    return c.all_done.wait_for(lock, limit, [&] { return c.running == 0; });
}

}  // namespace lunvek
