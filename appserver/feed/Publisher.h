// Where a committed change is announced. On SQLite the one instance hands it to its own
// streams; on PostgreSQL it goes to the database as a notification, which every instance's
// listener (its own included) hands to its streams.
#pragma once

#include "wire/ChangeEvent.h"

#include <functional>
#include <memory>
#include <string>

namespace vor::appserver::feed {

class FeedHub;

class Publisher {
public:
    virtual ~Publisher() = default;
    // Announces a change that has committed; call it after the commit, never before. Never
    // throws and never fails the change: a notification that cannot be sent is logged, and the
    // desktops that miss it fetch again when their feed next reconnects.
    virtual void publish(const wire::ChangeEvent& event) noexcept = 0;
};
using PublisherPtr = std::shared_ptr<Publisher>;

// Where the feed's own failures go (one line each, without newline).
using FeedLog = std::function<void(const std::string& line)>;

// The one instance of an SQLite database: straight to its streams.
[[nodiscard]] PublisherPtr localPublisher(std::shared_ptr<FeedHub> hub);

// A notification on the PostgreSQL database of conninfo, over a connection of its own that is
// opened on first use and again after it broke. Opening does not block: nothing is asked of the
// database until the first change.
[[nodiscard]] PublisherPtr postgresPublisher(std::string conninfo, FeedLog log = {});

// The notification channel of the change feed.
inline constexpr const char* kChannel = "vor_alteracoes";

}  // namespace vor::appserver::feed
