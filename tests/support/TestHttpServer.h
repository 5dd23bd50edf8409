#pragma once

#include <winsock2.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// What the server answers for one path.
struct HttpResponse
{
    int status = 200;
    std::string body;
    std::string contentType = "application/octet-stream";
    // Extra header lines, each without its line break ("Location: /x").
    std::vector<std::string> headers;
    // Waits this long before answering.
    unsigned delayMilliseconds = 0;
    // Closes the connection after this many body bytes, though the headers promised all:
    // with a reset, as when the peer's process dies, or else in the orderly way.
    size_t dropAfterBytes = std::string::npos;
    bool dropWithReset = true;
    // Sends `body` alone, with no status line or headers: a peer that does not speak HTTP.
    bool raw = false;
    // Sends nothing at all and holds the connection open until the server stops: a
    // server that accepts and never answers.
    bool silent = false;
    // After this many body bytes (0: right after the headers), sends nothing more and
    // holds the connection open until the server stops, though the headers promised all.
    size_t stallAfterBytes = std::string::npos;
    // Sends the body in pieces of this many bytes, waiting `pieceIntervalMilliseconds`
    // before each piece but the first; 0 sends it at once.
    size_t pieceBytes = 0;
    unsigned pieceIntervalMilliseconds = 0;
    // Leaves the Content-Length header out: the body ends where the connection closes.
    bool noContentLength = false;
    // Sends `body` again and again as chunks of a chunked body that never ends, until the
    // peer goes or the server stops, pausing `pieceIntervalMilliseconds` after each
    // `pieceBytes` bytes when they are set; no Content-Length.
    bool endless = false;
};

// A body that never ends: chunks of 4,000 bytes, as fast as the peer takes them but for a
// pause of 1 ms after each 256 KB. Wine's internet layer reports nothing of chunks above about
// 4 KB, and its download service takes an abort only once it has read all there is.
HttpResponse EndlessResponse();

// `body`, sent in pieces of `pieceBytes` with `intervalMilliseconds` before each but the
// first: a transfer that keeps moving however slowly.
HttpResponse TrickledResponse(std::string body, size_t pieceBytes, unsigned intervalMilliseconds);

// Accepts and never answers, holding the connection until the server stops.
HttpResponse SilentResponse();

// A real HTTP/1.1 server on 127.0.0.1 with a port of its own, scripted per path, that
// logs every request it receives. Unknown paths answer 404.
class TestHttpServer
{
  public:
    TestHttpServer();
    ~TestHttpServer();
    TestHttpServer(const TestHttpServer&) = delete;
    TestHttpServer& operator=(const TestHttpServer&) = delete;

    void Route(const std::string& path, HttpResponse response);
    unsigned short Port() const { return m_port; }
    // "http://127.0.0.1:PORT" followed by the path.
    std::wstring Url(const std::string& path) const;
    // Request targets ("/a/b?x=1") in the order they arrived.
    std::vector<std::string> Requests() const;
    size_t RequestCount(const std::string& target) const;

  private:
    void AcceptLoop();
    void Serve(SOCKET connection);
    HttpResponse Lookup(const std::string& target) const;
    bool SendBody(SOCKET connection, const std::string& body, size_t size,
                  const HttpResponse& response) const;
    void SendEndlessBody(SOCKET connection, const HttpResponse& response) const;
    // Waits until the server stops or the time is up; true when it stops.
    bool WaitForStop(unsigned milliseconds) const;

    SOCKET m_listener = INVALID_SOCKET;
    unsigned short m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::thread m_acceptThread;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_stopped;
    std::map<std::string, HttpResponse> m_routes;
    std::vector<std::string> m_requests;
    std::vector<std::thread> m_connections;
};
