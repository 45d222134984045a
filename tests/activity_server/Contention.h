// Many planners saving the same few activities at once through two server instances over one
// database: each client reads an activity's version, then saves a new end that no other save
// uses, so every winning save is known by its end. Shared by the suite's short run and the
// benchmark's long one.
#pragma once

#include "ActivityFixture.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <random>
#include <thread>

namespace vor::activity_test {

struct Win {
    int activity = 0;
    long long version = 0;  // the version the save made
    double end = 0;
};

struct ContentionResult {
    std::vector<Win> wins;
    long long refused = 0;      // refused as changed by another save
    long long otherFailures = 0;
    std::vector<std::string> failureTexts;  // the first few of the other failures
    double seconds = 0;
};

// clients threads, alternating between the instances, for duration; activities 1..activities of
// task 100 (they must exist). Each client has a session of its own user "planner<N>" made here.
inline ContentionResult contend(const std::string& url, std::vector<Instance*> instances, int clients, int activities,
                                std::chrono::milliseconds duration) {
    {
        auto users = db::openUserStore(url, 1);
        const std::string hash = auth::hashPassword(kPassword, auth::HashCost::minimal());
        for (int c = 0; c < clients; ++c)
            if (!users->user("planner" + std::to_string(c)))
                users->addUser({"planner" + std::to_string(c), hash, true, {"0001"}, {"0001"}});
    }
    std::vector<std::string> tokens;
    for (int c = 0; c < clients; ++c) tokens.push_back(instances[static_cast<std::size_t>(c) % instances.size()]->signIn("planner" + std::to_string(c)));

    ContentionResult result;
    std::mutex mutex;
    std::atomic<bool> stop{false};
    const auto started = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) {
        threads.emplace_back([&, c] {
            Instance& server = *instances[static_cast<std::size_t>(c) % instances.size()];
            std::mt19937 rng(static_cast<unsigned>(c) * 7919u + 1u);
            long long serial = 0;
            while (!stop.load(std::memory_order_relaxed)) {
                const int activity = 1 + static_cast<int>(rng() % static_cast<unsigned>(activities));
                const std::string number = std::to_string(activity);
                try {
                    const json read = server.call(tokens[static_cast<std::size_t>(c)], "GetAtividadeTarefa",
                                                  "\"0001\",\"100\",\"" + number + "\"");
                    const double version = std::stod(rowsOf(read).at(0).at("NRVERSAO"));
                    // A minute of its own for every save of every client: its end names it.
                    const double end = at(2024, 3, 11, 8) + static_cast<double>(1 + c + clients * ++serial) / 1440.0;
                    const json saved = server.save(tokens[static_cast<std::size_t>(c)], number, version, "VIS", "OP1", "P",
                                                   at(2024, 3, 11, 8), end);
                    std::lock_guard lock(mutex);
                    if (status(saved) == "ok") {
                        result.wins.push_back({activity, std::stoll(rowsOf(saved).at(0).at("NRVERSAO")), end});
                    } else {
                        const std::string message = saved.at("result").at("message");
                        if (message.starts_with("A atividade foi alterada por ")) {
                            ++result.refused;
                        } else {
                            ++result.otherFailures;
                            if (result.failureTexts.size() < 5) result.failureTexts.push_back(message);
                        }
                    }
                } catch (const std::exception& e) {
                    std::lock_guard lock(mutex);
                    ++result.otherFailures;
                    if (result.failureTexts.size() < 5) result.failureTexts.push_back(e.what());
                }
            }
        });
    }
    std::this_thread::sleep_for(duration);
    stop = true;
    for (auto& t : threads) t.join();
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return result;
}

}  // namespace vor::activity_test
