// The host's one subscription to the application server's change feed (GET /events, Server-Sent
// Events), shared by all its screens: made after sign-in with the session's token, followed on a
// thread of its own so that a silent or slow server never holds up the window. When it drops it
// connects again, waiting 1 s, then twice as long each time up to 30 s; once back it says so,
// since changes made meanwhile were not heard.
#pragma once

#include "Host.h"
#include "wire/ChangeEvent.h"

#include <QMetaType>
#include <QObject>
#include <QString>
#include <chrono>
#include <memory>

namespace vor::fw {

struct ChangeFeedOptions {
    std::chrono::milliseconds firstRetry{1'000};
    std::chrono::milliseconds maxRetry{30'000};
    std::chrono::milliseconds connectTimeout{5'000};
    // The server writes a comment every 15 s; a stream silent for this long is taken for dead
    // (a balancer or a network that dropped it without a word) and replaced.
    std::chrono::milliseconds silence{45'000};
};

class ChangeFeed : public QObject {
    Q_OBJECT
public:
    explicit ChangeFeed(QObject* parent = nullptr, ChangeFeedOptions options = {});
    // Stops as stop() does.
    ~ChangeFeed() override;

    // Starts following the feed of the server at host:port (TLS as tls says) with token. A
    // feed already started is stopped first. Never blocks and never fails: a server that cannot
    // be reached is tried again later, and what went wrong goes to the log.
    void start(const QString& host, int port, const QString& token, const TlsSettings& tls = {});
    // The token for the next connection (after the user signed in again).
    void setToken(const QString& token);
    // Ends the subscription and joins its thread. Idempotent.
    void stop();
    // Whether the stream is open now.
    [[nodiscard]] bool live() const noexcept;
    // Connections made so far that the server accepted (for tests).
    [[nodiscard]] int connects() const noexcept;

signals:
    // A committed change (on the user-interface thread).
    void changed(const vor::wire::ChangeEvent& event);
    // The stream is open again after it dropped or could not be opened: what changed meanwhile
    // was not heard, so every screen fetches again once.
    void resumed();
    // The stream dropped (it is being tried again).
    void dropped();

private:
    struct Impl;
    std::shared_ptr<Impl> m_impl;
};

// Hands what feed hears to the screens through the one notice of changed activities
// (ActivityChanges.h), as this host's own saves reach them: an activity change as its branch,
// operator and span; an import as everything of its branch; a feed back after a drop as
// everything of every branch, so that each screen fetches again once.
void forwardToScreens(ChangeFeed& feed);

}  // namespace vor::fw

Q_DECLARE_METATYPE(vor::wire::ChangeEvent)
