#include "service/server/http_server.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <cctype>
#include <exception>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "core/sys/output.hpp"
#include "core/sys/process_log.hpp"
#include "core/sys/sprintf.hpp"

namespace tevrin::service::server {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = net::ip::tcp;
using ErrorCode = beast::error_code;

namespace {

constexpr size_t kFirstReadSize = 4096;  // bytes asked for when a request begins
constexpr auto kLingerTime =
    std::chrono::milliseconds(500);  // reading what a client still sends before close
constexpr auto kAcceptPause = std::chrono::milliseconds(100);  // after a failed accept
constexpr unsigned kMinThreads = 2;
constexpr unsigned kMaxThreads = 16;
constexpr std::string_view kContinueReply = "HTTP/1.1 100 Continue\r\n\r\n";

std::string LowerFirst(std::string text) {
    if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    return text;
}

}  // namespace

class Session;

// State shared by the accept loop and the sessions, which keep plain references to it. It has to
// outlive the context; Stop ensures this by joining the threads and destroying the context while
// this object still exists.
struct HttpServer::Impl {
    HttpLimits limits;
    std::map<std::string, Handler, std::less<>> routes;
    std::map<std::string, WebSocketHandler, std::less<>> websockets;
    Handler others;
    ErrorWriter error_writer;
    // Connections within the cap, WebSockets included. It is atomic because sessions on different
    // strands lower it from different threads.
    std::atomic<size_t> open{0};

    std::mutex stop_mu;  // guards the fields below against two Stop calls at once
    // Declared after what sessions use, so that sessions destroyed with the context still find it.
    std::unique_ptr<net::io_context> ioc;
    // The acceptor and the timer refer to the context, so they are declared after it and are
    // destroyed before it.
    std::unique_ptr<tcp::acceptor> acceptor;
    std::unique_ptr<net::steady_timer> accept_pause;
    std::vector<std::thread> threads;

    void Accept();
    // Matches the decoded path exactly, without prefixes or patterns, and falls back to the
    // catch-all handler. The result is null when neither exists.
    const Handler* Route(std::string_view path) const {
        const auto found = routes.find(path);
        if (found != routes.end()) return &found->second;
        return others ? &others : nullptr;
    }
};

using UpgradeRequest = http::request<http::vector_body<uint8_t>>;

// One WebSocket connection, taken over from the HTTP session that read its upgrade request: accepts the
// upgrade, then reads one whole message, lets the handler answer, sends the answer, and so on. Every
// wait is bounded by a time-out that closes the connection. All of it runs on the connection's strand.
class WebSocketSession : public std::enable_shared_from_this<WebSocketSession> {
  public:
    // The timer takes its executor from ws_, so ws_ must be declared first. That executor is the
    // connection's strand, which keeps timer and socket callbacks from running at the same time.
    WebSocketSession(tcp::socket socket, HttpServer::Impl& server, const WebSocketHandler& handler)
        : ws_(std::move(socket)), timer_(ws_.get_executor()), server_(server), handler_(handler) {}
    // Gives back the count that the HTTP session left in place when it handed the connection over.
    ~WebSocketSession() { server_.open.fetch_sub(1); }

    // Separate from the constructor because shared_from_this works only once a shared_ptr owns the
    // object.
    void Start(UpgradeRequest request) {
        request_ = std::move(request);
        ws_.read_message_max(server_.limits.websocket_message_max);
        ws_.auto_fragment(false);
        Arm(server_.limits.write_timeout);
        ws_.async_accept(request_, [self = shared_from_this()](ErrorCode ec) {
            self->timer_.cancel();
            if (ec) return self->Fail(ec);
            self->Read();
        });
    }

  private:
    // Setting a new expiry cancels the previous wait, so one timer serves each stage in turn. On
    // expiry the socket is closed, which makes the pending operation fail; its callback reaches
    // Fail, where timed_out_ selects the message.
    void Arm(std::chrono::milliseconds timeout) {
        timed_out_ = false;
        timer_.expires_after(timeout);
        timer_.async_wait([self = shared_from_this()](ErrorCode ec) {
            if (ec == net::error::operation_aborted) return;
            // A wait that had already expired, with its callback queued, can no longer be
            // cancelled. If the timer was armed again meanwhile, its expiry lies in the future and
            // this stale callback must not close the connection.
            if (self->timer_.expiry() > net::steady_timer::clock_type::now()) return;
            self->timed_out_ = true;
            ErrorCode ignored;
            beast::get_lowest_layer(self->ws_).close(ignored);
        });
    }

    // The idle limit covers the wait and the arrival of the whole message, not just its first
    // byte. It stops before the handler runs, so the handler's own time is not limited, though it
    // occupies one of the server's threads meanwhile. The next read starts only after the answer
    // is written, which keeps answers in message order.
    void Read() {
        Arm(server_.limits.websocket_idle_timeout);
        ws_.async_read(buffer_, [self = shared_from_this()](ErrorCode ec, size_t) {
            self->timer_.cancel();
            if (ec) return self->Fail(ec);
            // The message is copied out because the buffer is emptied next; without that, the
            // following message would be appended to this one.
            const std::string message = beast::buffers_to_string(self->buffer_.data());
            self->buffer_.consume(self->buffer_.size());
            WebSocketReply reply;
            try {
                reply = self->handler_.on_message(message);
            } catch (const std::exception& e) {
                // Like an HTTP handler's failure: this connection ends, the server goes on.
                if (self->handler_.on_error)
                    self->handler_.on_error(core::sys::Sprintf("internal error: %s", e.what()));
                ErrorCode ignored;
                beast::get_lowest_layer(self->ws_).close(ignored);
                return;
            }
            if (reply.kind == WebSocketReply::Kind::kNone) return self->Read();
            self->Write(std::move(reply));
        });
    }

    void Write(WebSocketReply reply) {
        // The buffer passed to the write only refers to this text, so it has to sit in a member
        // until the write completes.
        out_ = std::move(reply.binary);
        close_after_ = reply.kind == WebSocketReply::Kind::kSendAndClose;
        ws_.binary(true);
        Arm(server_.limits.write_timeout);
        ws_.async_write(net::buffer(out_), [self = shared_from_this()](ErrorCode ec, size_t) {
            self->timer_.cancel();
            if (ec) return self->Fail(ec);
            if (!self->close_after_) return self->Read();
            // The closing handshake waits for the peer too, so it gets its own limit; the socket
            // is closed afterwards whatever the outcome.
            self->Arm(self->server_.limits.write_timeout);
            self->ws_.async_close(websocket::close_code::normal, [self](ErrorCode) {
                self->timer_.cancel();
                ErrorCode ignored;
                beast::get_lowest_layer(self->ws_).close(ignored);
            });
        });
    }

    // Every failed accept, read or write ends here. A regular close by the client also arrives as
    // an error code from the read, so on_error is told of it as well.
    void Fail(ErrorCode ec) {
        if (handler_.on_error) handler_.on_error(timed_out_ ? std::string("i/o timeout") : ec.message());
        ErrorCode ignored;
        beast::get_lowest_layer(ws_).close(ignored);
    }

    websocket::stream<tcp::socket> ws_;
    net::steady_timer timer_;
    HttpServer::Impl& server_;
    const WebSocketHandler& handler_;  // in the server's table, which outlives every connection
    UpgradeRequest request_;
    beast::flat_buffer buffer_;
    std::string out_;
    bool close_after_ = false;
    bool timed_out_ = false;
};

// One connection: waits for a request, reads it, runs its handler, writes the reply, and so on while
// the client keeps the connection alive. All of it runs on the connection's strand.
class Session : public std::enable_shared_from_this<Session> {
  public:
    // As in the WebSocket session, socket_ must be declared before timer_, which is built from its
    // executor.
    Session(tcp::socket socket, HttpServer::Impl& server, bool over_cap)
        : socket_(std::move(socket)), timer_(socket_.get_executor()), server_(server), over_cap_(over_cap) {}
    // Runs when the last callback holding the session is gone. A connection over the cap was not
    // counted, and one handed over is still counted by its WebSocketSession; only the remaining
    // case lowers the count here.
    ~Session() {
        if (!over_cap_ && !handed_over_) server_.open.fetch_sub(1);
    }

    void Start() {
        // A connection over the cap gets an error reply without its request being read, and is
        // then closed.
        if (over_cap_) {
            SendError(kStatusUnavailable,
                      Sprintf("too many open connections (at most %d)", server_.limits.max_connections));
            return;
        }
        WaitForRequest();
    }

  private:
    template <typename... Args>
    static std::string Sprintf(std::string_view format, const Args&... args) {
        return core::sys::Sprintf(format, args...);
    }

    // The timer cancels the pending socket operation, whose handler then sees timed_out_.
    void Arm(std::chrono::milliseconds timeout) {
        timed_out_ = false;
        timer_.expires_after(timeout);
        timer_.async_wait([self = shared_from_this()](ErrorCode ec) { self->OnTimer(ec); });
    }
    void OnTimer(ErrorCode ec) {
        if (ec == net::error::operation_aborted) return;
        if (timer_.expiry() > net::steady_timer::clock_type::now()) return;  // re-armed meanwhile
        timed_out_ = true;
        ErrorCode ignored;
        socket_.cancel(ignored);
    }

    void WaitForRequest() {
        if (buffer_.size() > 0) {  // the client already sent the next request
            ReadHeader();
            return;
        }
        // This limit applies only to the quiet time before a request's first bytes; ReadHeader
        // replaces it with the read limit.
        Arm(server_.limits.idle_timeout);
        socket_.async_read_some(buffer_.prepare(kFirstReadSize),
                                [self = shared_from_this()](ErrorCode ec, size_t n) {
                                    // Closed, reset or idle too long: there is no request to answer.
                                    if (ec) return self->CloseNow();
                                    self->buffer_.commit(n);
                                    self->ReadHeader();
                                });
    }

    void ReadHeader() {
        // A parser serves a single message, so each request on a kept-alive connection gets a new
        // one. buffer_ stays, since it may already hold bytes beyond the previous request.
        parser_.emplace();
        parser_->header_limit(static_cast<uint32_t>(server_.limits.header_max));
        parser_->body_limit(server_.limits.body_max);
        // Armed once for header and body together: ReadBody does not arm it again, so a client
        // sending slowly can't stretch the time by moving on to the body.
        Arm(server_.limits.read_timeout);
        http::async_read_header(
            socket_, buffer_, *parser_, [self = shared_from_this()](ErrorCode ec, size_t) {
                if (ec) return self->OnReadError(ec);
                const auto& req = self->parser_->get();
                // The client is holding its body back until told to go on. The interim reply is
                // sent only to HTTP/1.1 clients or later, and only if a body is still outstanding;
                // the body read starts after that reply is written, so the two replies can't
                // overlap.
                if (req.version() >= 11 && beast::iequals(req[http::field::expect], "100-continue") &&
                    !self->parser_->is_done()) {
                    net::async_write(self->socket_, net::buffer(kContinueReply.data(), kContinueReply.size()),
                                     [self](ErrorCode ec2, size_t) {
                                         if (ec2) return self->CloseNow();
                                         self->ReadBody();
                                     });
                    return;
                }
                self->ReadBody();
            });
    }

    void ReadBody() {
        // A request without a body is complete after its header, so there is nothing left to read.
        if (parser_->is_done()) return Dispatch();
        http::async_read(socket_, buffer_, *parser_, [self = shared_from_this()](ErrorCode ec, size_t) {
            if (ec) return self->OnReadError(ec);
            self->Dispatch();
        });
    }

    void OnReadError(ErrorCode ec) {
        const HttpLimits& limits = server_.limits;
        // Must come first: a time-out cancels the read, which then reports an aborted operation
        // and would otherwise end in the silent close at the bottom.
        if (timed_out_) {
            return SendError(kStatusRequestTimeout,
                             Sprintf("request not received within %d ms", limits.read_timeout.count()));
        }
        if (ec == http::error::header_limit) {
            return SendError(kStatusHeaderTooLarge,
                             Sprintf("request line and header over %d bytes", limits.header_max));
        }
        if (ec == http::error::body_limit) {
            return SendError(kStatusPayloadTooLarge, Sprintf("request body over %d bytes", limits.body_max));
        }
        if (ec == http::error::end_of_stream || ec == http::error::partial_message) return CloseNow();
        // Compares categories, not single codes: bad_target merely names the HTTP parser's
        // category, so its remaining errors count as a malformed request, while socket errors have
        // another category. The limit and end-of-stream codes share this category and must
        // therefore be tested above.
        if (ec.category() == make_error_code(http::error::bad_target).category()) {
            return SendError(kStatusBadRequest, "malformed request: " + ec.message());
        }
        CloseNow();  // reset, aborted: the client is gone
    }

    void Dispatch() {
        auto& msg = parser_->get();
        Request req;
        req.method = std::string(msg.method_string());
        req.target = std::string(msg.target());
        std::string_view target = req.target;
        // An absolute target ("http://host/path?q") names the path after its authority.
        if (const size_t scheme = target.find("://"); scheme != std::string_view::npos && target[0] != '/') {
            const size_t slash = target.find('/', scheme + 3);
            target = slash == std::string_view::npos ? std::string_view("/") : target.substr(slash);
        }
        // The split comes before unescaping, so an escaped "%3F" in the path becomes a question
        // mark in the path and does not start the query.
        const size_t question = target.find('?');
        if (question != std::string_view::npos) req.raw_query = std::string(target.substr(question + 1));
        std::optional<std::string> path = PathUnescape(target.substr(0, question));
        if (!path) return SendError(kStatusBadRequest, "malformed request target: bad escape in the path");
        req.path = std::move(*path);
        req.content_type = std::string(msg[http::field::content_type]);
        req.origin = std::string(msg[http::field::origin]);
        // WebSocket paths take precedence over ordinary routes. The lookup comes before the body
        // is moved out and the parser reset, because Upgrade takes the whole message from the
        // parser.
        if (const auto ws = server_.websockets.find(req.path); ws != server_.websockets.end()) {
            return Upgrade(ws->second, std::move(req));
        }
        req.body = std::move(msg.body());
        // msg refers into the parser, so what the reply needs is copied before the reset destroys
        // it.
        const unsigned version = msg.version();
        const bool keep_alive = msg.keep_alive();
        const bool head = msg.method() == http::verb::head;
        parser_.reset();

        Response res;
        if (const Handler* handler = server_.Route(req.path)) {
            try {
                (*handler)(req, res);
            } catch (const std::exception& e) {
                // Starts over, so that nothing the handler had written mixes with the error text.
                res = Response();
                WriteError(Sprintf("internal error: %s", e.what()), res);
                // Set after WriteError, so that a status chosen by the error writer does not
                // replace this one.
                res.SetStatus(kStatusInternalError);
                res.SetClose();
            }
        }
        Send(res, version, keep_alive && !res.Close(), head);
    }

    // Hands the connection to a WebSocket session, or refuses the request.
    void Upgrade(const WebSocketHandler& handler, Request req) {
        UpgradeRequest msg = parser_->release();
        parser_.reset();
        if (!websocket::is_upgrade(msg)) return SendError(kStatusBadRequest, "not a websocket handshake");
        if (handler.accept && !handler.accept(req))
            return SendError(kStatusForbidden, "websocket handshake refused");
        // Ends the read timer's wait, whose callback would otherwise keep this session alive after
        // its socket has moved on.
        timer_.cancel();
        handed_over_ = true;  // the new session counts the connection from here on
        std::make_shared<WebSocketSession>(std::move(socket_), server_, handler)->Start(std::move(msg));
    }

    // Writes only the text and its headers; both callers set the status afterwards.
    void WriteError(const std::string& message, Response& res) {
        if (server_.error_writer) {
            server_.error_writer(message, res);
        } else {
            res.SetHeader("Content-Type", "text/plain; charset=utf-8");
            res.Write(message);
        }
    }

    // The connection is not kept alive, since the request may be partly unread and its leftover
    // bytes would be taken for the next request.
    void SendError(int status, const std::string& message) {
        parser_.reset();
        Response res;
        WriteError(message, res);
        res.SetStatus(status);
        Send(res, 11, false, false);
    }

    void Send(const Response& res, unsigned version, bool keep_alive, bool head) {
        // The reply is built in a member because the asynchronous write refers to it until it
        // completes; res may be gone by then.
        reply_ = {};
        reply_.version(version);
        reply_.result(static_cast<unsigned>(res.Status()));
        for (const auto& [name, value] : res.Headers()) reply_.set(name, value);
        reply_.body() = res.Body();
        reply_.keep_alive(keep_alive);
        // Derives the length header from the body, so it has to follow the body's assignment and
        // precede the clearing for HEAD.
        reply_.prepare_payload();
        if (head) reply_.body().clear();  // the length stays that of the body a GET would get
        keep_alive_ = keep_alive;
        // Replaces the read limit, which has been running since ReadHeader. If that expired while
        // the handler was busy, its queued callback finds the new expiry and returns without
        // cancelling the write.
        Arm(server_.limits.write_timeout);
        http::async_write(socket_, reply_, [self = shared_from_this()](ErrorCode ec, size_t) {
            if (ec && ec != http::error::end_of_stream) return self->CloseNow();
            if (self->keep_alive_) return self->WaitForRequest();
            self->LingerAndClose();
        });
    }

    // Closes the sending side, then reads and drops what the client still sends for a short while, so
    // that unread request bytes do not reset the connection before the client has read the reply.
    void LingerAndClose() {
        ErrorCode ignored;
        socket_.shutdown(tcp::socket::shutdown_send, ignored);
        // Armed once for the whole drain: a client that keeps sending is still cut off after 500
        // ms, when the cancelled read fails and CloseNow runs.
        Arm(std::chrono::duration_cast<std::chrono::milliseconds>(kLingerTime));
        Drain();
    }
    void Drain() {
        // Each read overwrites the same array, as the bytes are discarded.
        socket_.async_read_some(net::buffer(drain_), [self = shared_from_this()](ErrorCode ec, size_t) {
            if (ec) return self->CloseNow();
            self->Drain();
        });
    }

    // Cancelling the timer releases the pointer its callback holds. No new operation is started,
    // so the session is destroyed once its remaining callbacks have run.
    void CloseNow() {
        timer_.cancel();
        ErrorCode ignored;
        socket_.close(ignored);
    }

    tcp::socket socket_;
    net::steady_timer timer_;
    HttpServer::Impl& server_;
    const bool over_cap_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::vector_body<uint8_t>>> parser_;
    http::response<http::string_body> reply_;
    bool keep_alive_ = false;
    bool timed_out_ = false;
    bool handed_over_ = false;
    std::array<char, 4096> drain_{};
};

// Keeps one accept pending at a time, each callback starting the next. The new socket is bound to
// a fresh strand, so its callbacks do not overlap although several threads run the context.
void HttpServer::Impl::Accept() {
    acceptor->async_accept(net::make_strand(*ioc), [this](ErrorCode ec, tcp::socket socket) {
        if (ec) {
            if (ec == net::error::operation_aborted || !acceptor->is_open()) return;
            // A shortage (descriptors, memory) or a connection reset before it was taken: go on shortly.
            accept_pause->expires_after(kAcceptPause);
            accept_pause->async_wait([this](ErrorCode wait_ec) {
                if (!wait_ec) Accept();
            });
            return;
        }
        // Reading and then adding needs no combined step: accept callbacks follow one another, and
        // sessions only lower the count. With a cap of 100, a connection arriving at 99 is counted
        // as the hundredth and the next one is refused.
        const bool over_cap = open.load() >= limits.max_connections;
        if (!over_cap) open.fetch_add(1);
        std::make_shared<Session>(std::move(socket), *this, over_cap)->Start();
        Accept();
    });
}

HttpServer::HttpServer(HttpLimits limits) : impl_(std::make_unique<Impl>()) { impl_->limits = limits; }

HttpServer::~HttpServer() { Stop(); }

void HttpServer::Handle(std::string path, Handler handler) {
    impl_->routes[std::move(path)] = std::move(handler);
}
void HttpServer::HandleWebSocket(std::string path, WebSocketHandler handler) {
    impl_->websockets[std::move(path)] = std::move(handler);
}
void HttpServer::HandleOthers(Handler handler) { impl_->others = std::move(handler); }
void HttpServer::SetErrorWriter(ErrorWriter writer) { impl_->error_writer = std::move(writer); }

// Returns as soon as the threads are running, with the bound port; port 0 lets the system choose
// one. The context and acceptor stay in locals until listening succeeds, so a failed call leaves
// the server unchanged and can be repeated. An empty host means every IPv4 address.
core::sys::Result<uint16_t> HttpServer::ListenAndServe(std::string_view host, int64_t port) {
    std::lock_guard<std::mutex> lock(impl_->stop_mu);
    const std::string where = core::sys::Sprintf("%s:%d", host, port);
    if (port < 0 || port > 65535)
        return core::sys::Error::Format("listen tcp: address %d: invalid port", port);
    if (impl_->ioc) return core::sys::Error::Format("listen tcp %s: the server is already listening", where);
    ErrorCode ec;
    const net::ip::address address =
        host.empty() ? net::ip::address(net::ip::address_v4::any()) : net::ip::make_address(host, ec);
    if (ec)
        return core::sys::Error::Format("listen tcp %s: bad address: %s", where, LowerFirst(ec.message()));
    const tcp::endpoint endpoint(address, static_cast<uint16_t>(port));

    auto ioc = std::make_unique<net::io_context>();
    auto acceptor = std::make_unique<tcp::acceptor>(*ioc);
    const auto fail = [&](std::string_view stage) {
        return core::sys::Error::Format("listen tcp %s: %s: %s", where, stage, LowerFirst(ec.message()));
    };
    if (acceptor->open(endpoint.protocol(), ec)) return fail("socket");
    if (acceptor->set_option(net::socket_base::reuse_address(true), ec)) return fail("setsockopt");
    if (acceptor->bind(endpoint, ec)) return fail("bind");
    if (acceptor->listen(net::socket_base::max_listen_connections, ec)) return fail("listen");
    const uint16_t bound = acceptor->local_endpoint().port();

    impl_->accept_pause = std::make_unique<net::steady_timer>(*ioc);
    // Moving the pointer leaves the context at its address, so the acceptor and timer built on it
    // remain valid.
    impl_->ioc = std::move(ioc);
    impl_->acceptor = std::move(acceptor);
    // Must precede the threads: run returns at once when the context has no work, and the pending
    // accept is that work.
    impl_->Accept();
    unsigned count = static_cast<unsigned>(impl_->limits.threads);
    // The hardware count may be reported as 0. Clamping turns 0 into 2, keeps 8 and cuts 64 to 16;
    // a configured count is used as it stands.
    if (count == 0) count = std::clamp(std::thread::hardware_concurrency(), kMinThreads, kMaxThreads);
    for (unsigned i = 0; i < count; ++i) {
        impl_->threads.emplace_back([ioc = impl_->ioc.get()] { ioc->run(); });
    }
    return bound;
}

// Does nothing when the server isn't listening, so the destructor can call it after an explicit
// stop. A handler already running finishes before its thread is joined, while queued ones are
// dropped. It must not be called from a handler, whose thread would then wait for itself.
void HttpServer::Stop() {
    std::lock_guard<std::mutex> lock(impl_->stop_mu);
    if (!impl_->ioc) return;
    impl_->ioc->stop();
    for (std::thread& t : impl_->threads) t.join();
    impl_->threads.clear();
    // Pending operations hold their sessions; destroying the context closes them.
    impl_->accept_pause.reset();
    impl_->acceptor.reset();
    // Last, because the timer and acceptor refer to the context. Sessions destroyed with it still
    // lower the open count, and the empty pointer lets ListenAndServe start again.
    impl_->ioc.reset();
}

size_t HttpServer::OpenConnections() const { return impl_->open.load(); }

void ListenOnEveryAddressOrExit(HttpServer& server, std::string_view service, int64_t port) {
    core::sys::Result<uint16_t> bound = server.ListenAndServe("", port);
    if (!bound.ok()) core::sys::LogFatal("ListenAndServe Error: " + bound.error().text());
    // Only now: a client that waits for this line finds the port taken.
    core::sys::PrintLine(core::sys::Sprintf("%s Http listen on port: %d", service, port));
}

}  // namespace tevrin::service::server
