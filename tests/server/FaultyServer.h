// Servers that misbehave in a chosen way on a loopback port, until the object is destroyed:
// one that answers the object check properly (or not) and then misbehaves on calls, and one
// whose accept queue is full.
#pragma once

#include <utility>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <atomic>
#include <chrono>
#include <string>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace vor::test {

enum class Fault {
    CloseWithoutAnswer,
    CloseMidAnswer,
    NotHttp,
    GarbageBody,
    WrongId,
    Http500,
    // Peers that stay silent and keep the connection open until the test ends.
    SilentAtObjectCheck,  // reads the object check and never answers it
    SilentAfterRequest,   // answers the object check, reads the call and never answers
    SilentMidAnswer,      // starts the call's answer and stops half-way
    NeverReadsTheCall,    // answers the object check and then reads nothing more
};

class FaultyServer {
public:
    explicit FaultyServer(Fault fault) : m_fault(fault), m_acceptor(m_io, {boost::asio::ip::make_address("127.0.0.1"), 0}) {
        // A small receive window that is never read: the client's send buffer fills and a
        // large request stalls in the middle.
        if (fault == Fault::NeverReadsTheCall) m_acceptor.set_option(boost::asio::socket_base::receive_buffer_size(4096));
        m_thread = std::thread([this] { run(); });
    }
    ~FaultyServer() {
        m_stop = true;
        if (int fd = m_clientFd.load(); fd >= 0) ::shutdown(fd, SHUT_RDWR);
        boost::system::error_code ec;
        boost::asio::ip::tcp::socket poke(m_io);
        poke.connect(m_acceptor.local_endpoint(), ec);
        m_thread.join();
    }
    [[nodiscard]] int port() const { return m_acceptor.local_endpoint().port(); }

private:
    void run() {
        namespace http = boost::beast::http;
        while (!m_stop) {
            boost::asio::ip::tcp::socket socket(m_io);
            boost::system::error_code ec;
            m_acceptor.accept(socket, ec);
            if (ec || m_stop) break;
            m_clientFd = socket.native_handle();
            boost::beast::flat_buffer buffer;
            for (;;) {
                http::request<http::string_body> req;
                http::read(socket, buffer, req, ec);
                if (ec) break;
                if (req.method() == http::verb::get) {
                    if (m_fault == Fault::SilentAtObjectCheck) {
                        waitForTheEnd();
                        break;
                    }
                    http::response<http::string_body> res{http::status::ok, 11};
                    res.keep_alive(true);
                    res.body() = R"({"object":"VOR00220.rdmPlanilhaOcup","methods":[]})";
                    res.prepare_payload();
                    http::write(socket, res, ec);
                    if (m_fault == Fault::NeverReadsTheCall) {
                        waitForTheEnd();
                        break;
                    }
                    continue;
                }
                if (!answerCall(socket)) break;
            }
            m_clientFd = -1;
        }
    }

    void waitForTheEnd() {
        while (!m_stop) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }

    // Misbehaves on one call; returns whether the connection stays open.
    bool answerCall(boost::asio::ip::tcp::socket& socket) {
        namespace http = boost::beast::http;
        boost::system::error_code ec;
        const std::string good =
            R"({"jsonrpc":"2.0","id":ID,"result":{"status":"ok","packet":{"fields":[{"name":"SYSDATE","type":"datetime"}],"rows":[[45361.5]]}}})";
        switch (m_fault) {
            case Fault::CloseWithoutAnswer: return false;
            case Fault::CloseMidAnswer:
                boost::asio::write(socket, boost::asio::buffer(std::string("HTTP/1.1 200 OK\r\nContent-Length: 500\r\n\r\n{\"jsonrpc\"")), ec);
                return false;
            case Fault::NotHttp:
                boost::asio::write(socket, boost::asio::buffer(std::string("\x01\x02garbage\r\n\r\n")), ec);
                return false;
            case Fault::SilentAfterRequest:
                waitForTheEnd();
                return false;
            case Fault::SilentMidAnswer:
                boost::asio::write(socket, boost::asio::buffer(std::string("HTTP/1.1 200 OK\r\nContent-Length: 500\r\n\r\n{\"jsonrpc\"")), ec);
                waitForTheEnd();
                return false;
            case Fault::SilentAtObjectCheck:
            case Fault::NeverReadsTheCall:
                return false;
            case Fault::GarbageBody:
            case Fault::WrongId:
            case Fault::Http500: {
                http::response<http::string_body> res{m_fault == Fault::Http500 ? http::status::internal_server_error : http::status::ok, 11};
                res.keep_alive(true);
                if (m_fault == Fault::GarbageBody) res.body() = "{\"jsonrpc\":\"2.0\",\"id\":1,\"result\":{\"status\":\"ok\",\"packet\":[[[";
                else if (m_fault == Fault::WrongId) res.body() = std::string(good).replace(good.find("ID"), 2, "999999");
                else res.body() = "oops";
                res.prepare_payload();
                http::write(socket, res, ec);
                return !ec;
            }
        }
        return false;
    }

    Fault m_fault;
    boost::asio::io_context m_io;
    boost::asio::ip::tcp::acceptor m_acceptor;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_clientFd{-1};
};

// A listening socket that never accepts, with its accept queue already full: a client's
// connection attempt is left unanswered (the system drops its SYN) and never completes.
class FullAcceptQueue {
public:
    FullAcceptQueue() {
        m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(m_listener, 0) != 0 ||
            ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("cannot listen on loopback");
        m_port = ntohs(address.sin_port);
        // A backlog of 0 queues one connection; the others stay half-open.
        for (int i = 0; i < 3; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            (void)::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
            m_fillers.push_back(fd);
        }
    }
    ~FullAcceptQueue() {
        for (int fd : m_fillers) ::close(fd);
        ::close(m_listener);
    }
    FullAcceptQueue(const FullAcceptQueue&) = delete;
    FullAcceptQueue& operator=(const FullAcceptQueue&) = delete;
    [[nodiscard]] int port() const { return m_port; }

private:
    int m_listener = -1;
    int m_port = 0;
    std::vector<int> m_fillers;
};

// A loopback port where nothing listens (taken and given back at once).
inline int closedPort() {
    boost::asio::io_context io;
    boost::asio::ip::tcp::acceptor acceptor(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
    return acceptor.local_endpoint().port();
}

}  // namespace vor::test
