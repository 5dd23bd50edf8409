/*
 * Runs a scripted HTTP server on the loopback address: the constructor binds a port the system
 * picks and starts an accept thread, which gives each connection a thread of its own. Each
 * connection reads the request head, logs its target, looks up the route's response and sends it
 * as its flags say: delayed, raw, silent, trickled, stalled, dropped or endless. One mutex guards
 * the routes, the request log and the connection threads, and the condition variable with
 * m_stopping wakes every connection that is waiting. The destructor raises the flag, closes the
 * listener so accept fails, and joins every thread.
 */
#include "TestHttpServer.h"

#include <ws2tcpip.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <stdexcept>

namespace
{
// Held as a function-local static in the constructor, so WSAStartup runs once for the first server
// and WSACleanup at program exit.
struct WinsockLibrary
{
    WinsockLibrary()
    {
        WSADATA data;
        if (::WSAStartup(MAKEWORD(2, 2), &data) != 0)
            throw std::runtime_error("WSAStartup failed");
    }
    ~WinsockLibrary() { ::WSACleanup(); }
};

// Statuses not listed still get a phrase, so the status line keeps its three parts.
const char* ReasonPhrase(int status)
{
    switch (status)
    {
    case 200:
        return "OK";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 404:
        return "Not Found";
    case 410:
        return "Gone";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

// send may take fewer bytes than offered, so this loops; each call is capped at 64 KiB so the
// count fits an int.
bool SendAll(SOCKET connection, const char* data, size_t size)
{
    while (size > 0)
    {
        const int chunk = static_cast<int>(size < 65536 ? size : 65536);
        const int sent = ::send(connection, data, chunk, 0);
        if (sent <= 0)
            return false;
        data += sent;
        size -= static_cast<size_t>(sent);
    }
    return true;
}

// The request target of "GET /path HTTP/1.1", or empty when the head cannot be read.
std::string ReadRequestTarget(SOCKET connection)
{
    std::string head;
    char buffer[4096];
    // Stops at the blank line that ends the head, or once 64 KiB have arrived; the head holds all
    // that is needed.
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536)
    {
        const int received = ::recv(connection, buffer, sizeof(buffer), 0);
        if (received <= 0)
            return std::string();
        head.append(buffer, static_cast<size_t>(received));
    }
    // For "GET /a?x=1 HTTP/1.1" the text between the first two spaces is "/a?x=1".
    const size_t start = head.find(' ');
    const size_t end = head.find(' ', start + 1);
    if (start == std::string::npos || end == std::string::npos)
        return std::string();
    return head.substr(start + 1, end - start - 1);
}
} // namespace

TestHttpServer::TestHttpServer()
{
    static WinsockLibrary winsock;
    m_listener = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port, which getsockname reads back below.
    address.sin_port = 0;
    if (m_listener == INVALID_SOCKET ||
        ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(m_listener, SOMAXCONN) != 0)
        throw std::runtime_error("cannot listen on 127.0.0.1");
    int length = sizeof(address);
    ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
    m_port = ntohs(address.sin_port);
    // Started only after m_port is known, since the loop captures this.
    m_acceptThread = std::thread([this] { AcceptLoop(); });
}

TestHttpServer::~TestHttpServer()
{
    {
        const std::lock_guard lock(m_mutex);
        // Set under the mutex so a connection in WaitForStop cannot test the flag and then miss
        // the notification before it blocks.
        m_stopping = true;
    }
    m_stopped.notify_all();
    ::closesocket(m_listener);
    // Closing the listener makes the blocked accept fail, so the loop sees the flag and ends;
    // joining it first means no connection thread is added while they are joined.
    m_acceptThread.join();
    for (std::thread& connection : m_connections)
        connection.join();
}

void TestHttpServer::Route(const std::string& path, HttpResponse response)
{
    const std::lock_guard lock(m_mutex);
    // A later route for the same path replaces the earlier one for requests looked up afterwards.
    m_routes[path] = std::move(response);
}

std::wstring TestHttpServer::Url(const std::string& path) const
{
    return L"http://127.0.0.1:" + std::to_wstring(m_port) + std::wstring(path.begin(), path.end());
}

std::vector<std::string> TestHttpServer::Requests() const
{
    const std::lock_guard lock(m_mutex);
    return m_requests;
}

// Counts whole targets, query included, unlike Lookup, which ignores the query.
size_t TestHttpServer::RequestCount(const std::string& target) const
{
    const std::lock_guard lock(m_mutex);
    size_t count = 0;
    for (const std::string& request : m_requests)
        count += request == target ? 1 : 0;
    return count;
}

void TestHttpServer::AcceptLoop()
{
    while (!m_stopping)
    {
        const SOCKET connection = ::accept(m_listener, nullptr, nullptr);
        // A failed accept, such as after the listener is closed, loops back to test the flag.
        if (connection == INVALID_SOCKET)
            continue;
        const std::lock_guard lock(m_mutex);
        // Each thread is kept so the destructor can join it.
        m_connections.emplace_back([this, connection] { Serve(connection); });
    }
}

HttpResponse TestHttpServer::Lookup(const std::string& target) const
{
    const std::lock_guard lock(m_mutex);
    // Routes name paths; a query does not change the answer.
    const auto route = m_routes.find(target.substr(0, target.find('?')));
    if (route != m_routes.end())
        return route->second;
    // Unrouted paths get a plain 404.
    HttpResponse missing;
    missing.status = 404;
    missing.body = "not found";
    missing.contentType = "text/plain";
    return missing;
}

bool TestHttpServer::SendBody(SOCKET connection, const std::string& body, size_t size,
                              const HttpResponse& response) const
{
    // With no piece size the whole size goes in one SendAll.
    if (response.pieceBytes == 0)
        return SendAll(connection, body.data(), size);
    // For 10 bytes in pieces of 4: pieces of 4, 4 and 2 bytes, with a wait before the second and
    // third; a stop during a wait ends the body early with false.
    for (size_t sent = 0; sent < size; sent += response.pieceBytes)
    {
        if (sent > 0 && WaitForStop(response.pieceIntervalMilliseconds))
            return false;
        if (!SendAll(connection, body.data() + sent, std::min(response.pieceBytes, size - sent)))
            return false;
    }
    return true;
}

HttpResponse EndlessResponse()
{
    HttpResponse response;
    // 4,000 bytes becomes chunks whose size line reads "fa0"; the pause comes after each 256 KiB.
    response.body = std::string(4000, 'x');
    response.endless = true;
    response.pieceBytes = 256 * 1024;
    response.pieceIntervalMilliseconds = 1;
    return response;
}

HttpResponse TrickledResponse(std::string body, size_t pieceBytes, unsigned intervalMilliseconds)
{
    HttpResponse response;
    response.body = std::move(body);
    response.pieceBytes = pieceBytes;
    response.pieceIntervalMilliseconds = intervalMilliseconds;
    return response;
}

HttpResponse SilentResponse()
{
    HttpResponse response;
    response.silent = true;
    return response;
}

void TestHttpServer::SendEndlessBody(SOCKET connection, const HttpResponse& response) const
{
    const std::string& piece = response.body;
    char size[24];
    std::snprintf(size, sizeof(size), "%zx\r\n", piece.size());
    // The chunk is framed once, hex size, CRLF, data, CRLF, and resent unchanged each time.
    const std::string chunk = size + piece + "\r\n";
    size_t sent = 0;
    while (SendAll(connection, chunk.data(), chunk.size()))
    {
        sent += piece.size();
        // Counts bytes since the last pause: with 4,000-byte chunks and 262,144 as the piece size,
        // the pause comes after the 66th chunk, at 264,000 bytes.
        const bool pause = response.pieceBytes != 0 && sent >= response.pieceBytes;
        if (pause)
            sent = 0;
        // The flag is tested after every chunk, so an endless body ends on stop even with no
        // pauses; a peer that leaves ends it through a failed SendAll.
        if (m_stopping.load() || (pause && WaitForStop(response.pieceIntervalMilliseconds)))
            return;
    }
}

bool TestHttpServer::WaitForStop(unsigned milliseconds) const
{
    std::unique_lock lock(m_mutex);
    const auto stopping = [this] { return m_stopping.load(); };
    // INFINITE waits for the stop alone, so the answer is always true.
    if (milliseconds == INFINITE)
    {
        m_stopped.wait(lock, stopping);
        return true;
    }
    // With a predicate, wait_for returns the flag's value: true on stop, false on timeout.
    return m_stopped.wait_for(lock, std::chrono::milliseconds(milliseconds), stopping);
}

void TestHttpServer::Serve(SOCKET connection)
{
    // An empty target, from a peer that closed or a head without two spaces, gets no answer; the
    // connection is just closed.
    const std::string target = ReadRequestTarget(connection);
    bool reset = false;
    if (!target.empty())
    {
        {
            const std::lock_guard lock(m_mutex);
            // Logged before the lookup, so silent and delayed requests are counted too.
            m_requests.push_back(target);
        }
        const HttpResponse response = Lookup(target);
        if (response.delayMilliseconds > 0)
            ::Sleep(response.delayMilliseconds);
        if (response.silent)
        {
            WaitForStop(INFINITE);
        }
        else if (response.raw)
        {
            SendAll(connection, response.body.data(), response.body.size());
        }
        else
        {
            std::string head = "HTTP/1.1 " + std::to_string(response.status) + " " +
                               ReasonPhrase(response.status) + "\r\n";
            head += "Content-Type: " + response.contentType + "\r\n";
            if (response.endless)
                head += "Transfer-Encoding: chunked\r\n";
            else if (!response.noContentLength)
                head += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
            head += "Cache-Control: no-store\r\nConnection: close\r\n";
            for (const std::string& header : response.headers)
                head += header + "\r\n";
            head += "\r\n";
            // The body is cut at the smaller limit: a 1,000-byte body with dropAfterBytes 300
            // sends 300 bytes.
            const size_t bodyBytes =
                std::min({response.dropAfterBytes, response.stallAfterBytes, response.body.size()});
            if (response.endless && SendAll(connection, head.data(), head.size()))
                SendEndlessBody(connection, response);
            else if (!response.endless && SendAll(connection, head.data(), head.size()) &&
                     SendBody(connection, response.body, bodyBytes, response) &&
                     response.stallAfterBytes < response.body.size())
                WaitForStop(INFINITE);
            // A reset only when the drop limit cut the body and a reset was asked for; other cases
            // close in the orderly way.
            reset = response.dropAfterBytes < response.body.size() && response.dropWithReset;
        }
    }
    // A zero linger timeout makes closesocket abort with a reset; shutdown instead sends the end
    // of data before the close.
    if (reset)
    {
        // A reset, as when the peer's process dies, rather than an orderly end of data.
        const linger abort = {1, 0};
        ::setsockopt(connection, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&abort),
                     sizeof(abort));
    }
    else
    {
        ::shutdown(connection, SD_SEND);
    }
    ::closesocket(connection);
}
