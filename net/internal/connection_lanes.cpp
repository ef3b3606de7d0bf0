#include "net/internal/connection_lanes.h"

#include <algorithm>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "net/internal/detached_threads.h"
#include "net/transfer_limits.h"

namespace lunvek::detail {

namespace {

// More connections than four requests per host ever need; beyond it the oldest idle one closes.
constexpr long max_kept_connections = 16;
// The longest the lane sleeps in libcurl before it looks at cancel flags again without being woken.
constexpr int poll_ms = 1000;

// One transfer handed to a lane, and the lane's answer. Lives on the waiting caller's stack.
struct Job {
    Job(CURL* easy, const std::atomic<bool>* flag) : handle(easy), cancel(flag) {}

    CURL* const handle;
    const std::atomic<bool>* const cancel;
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    CURLcode result = CURLE_FAILED_INIT;

    [[nodiscard]] bool cancelled() const { return cancel != nullptr && cancel->load(); }

    // The last the lane does with a job: the caller may return, and the job go, as soon as the lock is free.
    void finish(CURLcode outcome) {
        std::lock_guard lock(mutex);
        result = outcome;
        done = true;
        finished.notify_one();
    }
};

// Hands the jobs that arrived to libcurl; one whose caller already gave up, or that libcurl refuses, ends here.
void add_arrived(CURLM* multi, const std::vector<Job*>& fresh, std::vector<Job*>& active) {
    for (Job* job : fresh) {
        if (job->cancelled()) {
            job->finish(CURLE_ABORTED_BY_CALLBACK);
        } else if (curl_multi_add_handle(multi, job->handle) != CURLM_OK) {
            job->finish(CURLE_FAILED_INIT);
        } else {
            active.push_back(job);
        }
    }
}

// Ends the active jobs whose caller gave up.
void drop_cancelled(CURLM* multi, std::vector<Job*>& active) {
    std::erase_if(active, [multi](Job* job) {
        if (!job->cancelled()) {
            return false;
        }
        curl_multi_remove_handle(multi, job->handle);  // cut short: its connection goes with it
        job->finish(CURLE_ABORTED_BY_CALLBACK);
        return true;
    });
}

// Hands back every job whose transfer libcurl has finished.
void finish_done(CURLM* multi, std::vector<Job*>& active) {
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
        if (message->msg != CURLMSG_DONE) {
            continue;
        }
        const auto found = std::find_if(active.begin(), active.end(),
                                        [&](const Job* job) { return job->handle == message->easy_handle; });
        const CURLcode result = message->data.result;  // the message is gone once its handle is removed
        curl_multi_remove_handle(multi, message->easy_handle);
        if (found != active.end()) {
            Job* job = *found;
            active.erase(found);
            job->finish(result);
        }
    }
}

class Lane {
  public:
    CURLcode run(CURL* handle, const std::atomic<bool>* cancel) {
        Job job(handle, cancel);
        {
            std::lock_guard lock(mutex_);
            arrived_.push_back(&job);
            if (!serving_) {
                serving_ = run_detached([this] { serve(); });
                if (!serving_) {
                    arrived_.pop_back();
                    return CURLE_FAILED_INIT;
                }
            } else {
                wake_locked();
            }
        }
        std::unique_lock lock(job.mutex);
        bool lane_told = false;
        while (!job.done) {
            if (cancel == nullptr || lane_told) {
                job.finished.wait(lock);
                continue;
            }
            // The lane would only notice the flag after its next wait in libcurl: tell it at once.
            job.finished.wait_for(lock, std::chrono::milliseconds(20));
            if (!job.done && cancel->load()) {
                lane_told = true;
                lock.unlock();
                wake();
                lock.lock();
            }
        }
        return job.result;
    }

  private:
    void wake() {
        std::lock_guard lock(mutex_);
        wake_locked();
    }

    void wake_locked() {
        wake_.notify_one();
        if (multi_ != nullptr) {
            curl_multi_wakeup(multi_);
        }
    }

    static CURLM* make_multi() {
        CURLM* multi = curl_multi_init();
        if (multi != nullptr) {
            curl_multi_setopt(multi, CURLMOPT_PIPELINING, static_cast<long>(CURLPIPE_MULTIPLEX));  // read as a long
            curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS, max_kept_connections);
        }
        return multi;
    }

    // The lane's thread: adds the jobs that arrive, drives libcurl, hands back the ones that end.
    void serve() {
        std::vector<Job*> active;
        std::unique_lock lock(mutex_);
        for (;;) {
            if (active.empty() && arrived_.empty() &&
                !wake_.wait_for(lock, transfer_limits().idle_connection_time, [this] { return !arrived_.empty(); })) {
                if (multi_ != nullptr) {
                    curl_multi_cleanup(multi_);  // closes every kept connection
                    multi_ = nullptr;
                }
                serving_ = false;
                return;
            }
            std::vector<Job*> fresh;
            fresh.swap(arrived_);
            if (multi_ == nullptr) {
                multi_ = make_multi();
            }
            CURLM* const multi = multi_;
            lock.unlock();
            if (multi == nullptr) {
                for (Job* job : fresh) {
                    job->finish(CURLE_OUT_OF_MEMORY);
                }
                lock.lock();
                continue;
            }
            add_arrived(multi, fresh, active);
            drop_cancelled(multi, active);
            int running = 0;
            curl_multi_perform(multi, &running);
            finish_done(multi, active);
            if (!active.empty()) {
                curl_multi_poll(multi, nullptr, 0, poll_ms, nullptr);
            }
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;  // jobs arrived while the lane had none
    std::vector<Job*> arrived_;
    CURLM* multi_ = nullptr;  // made and cleaned up by the lane's thread, under mutex_
    bool serving_ = false;    // the lane's thread runs
};

// Never destroyed, nor their lanes: a lane's thread may still be inside libcurl while the process ends.
struct Lanes {
    std::mutex mutex;
    std::map<ReuseKey, std::unique_ptr<Lane>> by_key;
};

Lanes& lanes() {
    static Lanes* const instance = new Lanes;
    return *instance;
}

Lane& lane_for(const ReuseKey& key) {
    Lanes& all = lanes();
    std::lock_guard lock(all.mutex);
    std::unique_ptr<Lane>& lane = all.by_key[key];
    if (!lane) {
        lane = std::make_unique<Lane>();
    }
    return *lane;
}

}  // namespace

CURLcode run_on_lane(CURL* handle, const ReuseKey& key, const std::atomic<bool>* cancel) {
    return lane_for(key).run(handle, cancel);
}

}  // namespace lunvek::detail
