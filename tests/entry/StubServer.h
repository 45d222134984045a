// A minimal application server for the loader's tests: it answers the object check and
// GetHoraServidor, counts connections and requests, and runs on a loopback port until the
// object is destroyed.
#pragma once

#include <utility>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <atomic>
#include <string>
#include <thread>
#include <sys/socket.h>

namespace vor::test {

class StubServer {
public:
    StubServer() : m_acceptor(m_io, {boost::asio::ip::make_address("127.0.0.1"), 0}) {
        m_thread = std::thread([this] { run(); });
    }
    ~StubServer() {
        m_stop = true;
        boost::system::error_code ec;
        // A kept-alive client blocks the thread in a read: end that connection first.
        if (int fd = m_clientFd.load(); fd >= 0) ::shutdown(fd, SHUT_RDWR);
        // Wake the accept with a connection of our own, then let the thread finish.
        boost::asio::ip::tcp::socket poke(m_io);
        poke.connect(m_acceptor.local_endpoint(), ec);
        m_thread.join();
    }
    [[nodiscard]] int port() const { return m_acceptor.local_endpoint().port(); }
    std::atomic<int> connections{0};
    std::atomic<int> objectChecks{0};
    std::atomic<int> calls{0};

    // A port on which nothing listens (bound, then released).
    static int deadPort() {
        boost::asio::io_context io;
        boost::asio::ip::tcp::acceptor a(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
        return a.local_endpoint().port();
    }

private:
    void run() {
        namespace http = boost::beast::http;
        while (!m_stop) {
            boost::asio::ip::tcp::socket socket(m_io);
            boost::system::error_code ec;
            m_acceptor.accept(socket, ec);
            if (ec || m_stop) break;
            ++connections;
            m_clientFd = socket.native_handle();
            boost::beast::flat_buffer buffer;
            for (;;) {
                http::request<http::string_body> req;
                http::read(socket, buffer, req, ec);
                if (ec) break;
                http::response<http::string_body> res{http::status::ok, 11};
                res.set(http::field::content_type, "application/json");
                res.keep_alive(true);
                if (req.target() != "/VOR00220.rdmPlanilhaOcup") {
                    res.result(http::status::not_found);
                    res.body() = R"({"error":"no such object"})";
                } else if (req.method() == http::verb::get) {
                    ++objectChecks;
                    res.body() = R"({"object":"VOR00220.rdmPlanilhaOcup","methods":[]})";
                } else {
                    ++calls;
                    res.body() =
                        R"({"jsonrpc":"2.0","id":1,"result":{"status":"ok","packet":{"fields":[{"name":"SYSDATE","type":"datetime"}],"rows":[[45361.739583333336]]}}})";
                }
                res.prepare_payload();
                http::write(socket, res, ec);
                if (ec) break;
            }
            m_clientFd = -1;
        }
    }

    boost::asio::io_context m_io;
    boost::asio::ip::tcp::acceptor m_acceptor;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_clientFd{-1};
};

}  // namespace vor::test
