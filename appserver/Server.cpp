// The server's lifecycle: listening and accepting, and stopping in order. The connections
// themselves are serve/Session, their admission serve/Admission, the routes serve/Routes and
// the calls' scheduling serve/Scheduler.
#include "Server.h"

#include "serve/Session.h"

#include <openssl/ssl.h>

#include <stdexcept>
#include <thread>
#include <vector>

namespace vor::appserver {

using namespace serve;

namespace {

// How long stop() waits for the answers of the calls it cancelled before it closes regardless.
constexpr std::chrono::milliseconds kCancelledAnswerWait{1500};

}  // namespace

struct Server::Impl {
    explicit Impl(ServerOptions options, std::shared_ptr<db::Database> database)
        : workers(static_cast<std::size_t>(options.workerThreads)),
          decoders(1),
          access(static_cast<std::size_t>(options.accessThreads)),
          signIns(static_cast<std::size_t>(options.signInThreads)),
          shared(std::make_shared<Shared>(std::move(options), std::move(database))),
          acceptor(net::make_strand(ioc)),
          retryTimer(acceptor.get_executor()) {
        shared->workers = &workers;
        shared->decoders = &decoders;
        shared->access = &access;
        shared->signIns = &signIns;
        if (!shared->options.tlsCertFile.empty()) shared->tls = tlsContext(shared->options);
    }

    static std::unique_ptr<net::ssl::context> tlsContext(const ServerOptions& o) {
        auto context = std::make_unique<net::ssl::context>(net::ssl::context::tls_server);
        context->set_options(net::ssl::context::default_workarounds | net::ssl::context::no_sslv2 |
                             net::ssl::context::no_sslv3 | net::ssl::context::no_tlsv1 |
                             net::ssl::context::no_tlsv1_1 | net::ssl::context::single_dh_use);
        // Forward secrecy and authenticated encryption only: TLS 1.3's suites, and for TLS 1.2
        // ECDHE with AES-GCM or ChaCha20 (no static RSA key exchange, no CBC).
        SSL_CTX_set_min_proto_version(context->native_handle(), TLS1_2_VERSION);
        if (SSL_CTX_set_cipher_list(context->native_handle(), "ECDHE+AESGCM:ECDHE+CHACHA20") != 1)
            throw std::runtime_error("the TLS library offers none of the server's cipher suites");
        beast::error_code ec;
        context->use_certificate_chain_file(o.tlsCertFile, ec);
        if (ec) throw std::runtime_error("cannot load the TLS certificate " + o.tlsCertFile + ": " + ec.message());
        context->use_private_key_file(o.tlsKeyFile, net::ssl::context::pem, ec);
        if (ec) throw std::runtime_error("cannot load the TLS key " + o.tlsKeyFile + ": " + ec.message());
        return context;
    }

    void listen() {
        const ServerOptions& o = shared->options;
        beast::error_code ec;
        const auto address = net::ip::make_address(o.address, ec);
        if (ec) throw std::invalid_argument("no IP address: " + o.address);
        const tcp::endpoint endpoint(address, o.port);
        acceptor.open(endpoint.protocol());
        acceptor.set_option(net::socket_base::reuse_address(true));
        acceptor.bind(endpoint);
        acceptor.listen(net::socket_base::max_listen_connections);
        port = acceptor.local_endpoint().port();
        doAccept();
        for (int i = 0; i < o.ioThreads; ++i) threads.emplace_back([this] { ioc.run(); });
    }

    void doAccept() {
        acceptor.async_accept(net::make_strand(ioc), [this](beast::error_code ec, tcp::socket socket) {
            if (!acceptor.is_open() || shared->stopping) return;
            if (ec) {
                // Out of descriptors, most likely: wait a little rather than spin on the error.
                if (shared->options.logCalls) writeLine(shared->options, "accept failed: " + ec.message());
                retryTimer.expires_after(std::chrono::milliseconds(50));
                retryTimer.async_wait([this](beast::error_code e) {
                    if (!e && !shared->stopping) doAccept();
                });
                return;
            }
            socket.set_option(tcp::no_delay(true), ec);  // Nagle plus delayed ACKs cost ~40 ms a call
            const tcp::endpoint remote = socket.remote_endpoint(ec);
            if (ec) return doAccept();  // gone already
            std::string address = remote.address().to_string();
            std::string peer = remote.protocol() == tcp::v6() ? "[" + address + "]:" + std::to_string(remote.port())
                                                               : address + ":" + std::to_string(remote.port());
            if (shared->admission.admit(address)) {
                std::make_shared<Session>(std::move(socket), shared, true, std::move(address), std::move(peer))->start();
            } else if (shared->admission.takeRefusal()) {
                // Answer 503 at a bounded cost: beyond as many refusals in flight, just close.
                std::make_shared<Session>(std::move(socket), shared, false, std::move(address), std::move(peer))->start();
            }
            doAccept();
        });
    }

    void stop() {
        if (stopped.exchange(true)) return;
        shared->stopping = true;
        // Streams have no end of their own to wait for: they end now.
    shared->feed->close();
        net::dispatch(acceptor.get_executor(), [this] {
            beast::error_code ec;
            acceptor.close(ec);
            retryTimer.cancel();
        });
        for (auto& s : shared->admission.live()) s->onServerStop();
        const auto waitForConnections = [&](std::chrono::milliseconds bound) {
            const auto deadline = Clock::now() + bound;
            // Ended streams are gone once their sessions are: they must close before the io
            // threads stop, or their desktops would wait on a socket nobody serves.
            while ((shared->admission.count() > 0 || shared->feed->subscriberCount() > 0) && Clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        };
        waitForConnections(shared->options.stopGrace);
        // Calls still under way may wait for the database for long: cancelled there, and their
        // clients told so, rather than waited for.
        // (A call is always of a connection that admission counts: a stream makes none.) A call
        // that starts after the flag is set ends itself (Session::startWork).
        shared->cancellingCalls.store(true);
        for (auto& s : shared->admission.live()) s->endCallForStop();
        waitForConnections(kCancelledAnswerWait);
        keepRunning.reset();
        ioc.stop();
        for (auto& t : threads) t.join();
        threads.clear();
        workers.join();
        decoders.join();
        access.join();
        signIns.join();
    }

    net::thread_pool workers;
    net::thread_pool decoders;
    net::thread_pool access;
    net::thread_pool signIns;
    std::shared_ptr<Shared> shared;
    net::io_context ioc;  // after workers: destroyed first, with the sessions its handlers hold
    // A call on the worker pool is no work the io_context knows of: without this guard the io
    // threads could return while its answer is still to be written.
    net::executor_work_guard<net::io_context::executor_type> keepRunning{ioc.get_executor()};
    tcp::acceptor acceptor;
    net::steady_timer retryTimer;
    std::vector<std::thread> threads;
    std::uint16_t port = 0;
    std::atomic<bool> stopped{false};
};

Server::Server(ServerOptions options, std::shared_ptr<db::Database> database) {
    if (!database) throw std::invalid_argument("the server needs a database");
    if (!options.access) throw std::invalid_argument("the server needs an access check");
    if (options.tlsCertFile.empty() != options.tlsKeyFile.empty())
        throw std::invalid_argument("TLS needs both a certificate and a key");
    if (options.ioThreads < 1 || options.workerThreads < 1 || options.maxConnections < 1 ||
        options.maxConnectionsPerAddress < 1 || options.maxDepth < 1 || options.readTimeout.count() <= 0 ||
        options.writeTimeout.count() <= 0 || options.callDeadline.count() <= 0 || options.accessThreads < 1 ||
        options.signInThreads < 1 || options.signInQueue < 0 || options.signInsPerMinute < 0 ||
        options.signInBurst < 1 || options.tlsHandshakeTimeout.count() <= 0)
        throw std::invalid_argument("server options out of range");
    m_impl = std::make_unique<Impl>(std::move(options), std::move(database));
    try {
        m_impl->listen();
    } catch (const boost::system::system_error& e) {
        m_impl->stop();
        throw std::system_error(e.code(), "cannot listen on " + m_impl->shared->options.address + ":" +
                                              std::to_string(m_impl->shared->options.port));
    }
}

Server::~Server() {
    if (m_impl) m_impl->stop();
}

std::uint16_t Server::port() const noexcept { return m_impl->port; }

void Server::stop() { m_impl->stop(); }

std::shared_ptr<feed::FeedHub> Server::feed() const noexcept { return m_impl->shared->feed; }

int Server::connectionCount() const noexcept { return m_impl->shared->admission.count(); }

}  // namespace vor::appserver
