#include "tools/sim/sim_server.h"

#include <algorithm>
#include <cstdio>

namespace zlv::sim {

namespace {
constexpr int kMaxWaitMs = 20;
constexpr std::size_t kMaxControlLine = 64 * 1024;  // a longer "line" is not a control command
}  // namespace

Server::Server(Register& reg, ServerOptions options)
    : reg_(reg), options_(options), ptyIn_(options.baud), ptyOut_(options.baud) {}

// The paced lines run on the register's own steady clock, so that the
// moments a request was through and an answer was due are one time line.
void Server::deliver(int session, PacedLine& in, const std::string& bytes, std::int64_t ageUs) {
    if (!in.paced()) {
        if (!bytes.empty()) reg_.receive(session, bytes);
        return;
    }
    const std::int64_t now = reg_.timeSource().steadyUs();
    // The bytes went onto the line when they arrived, however late this loop read them.
    in.push(bytes, ageUs > 0 ? now - ageUs : now);
    std::int64_t throughUs = -1;
    const std::string through = in.take(now, &throughUs);
    // The register's processing time runs from when the last byte was
    // through, not from when this loop got round to noticing it.
    if (!through.empty()) reg_.receive(session, through, throughUs);
}

std::string Server::transmit(PacedLine& out, const RegisterOutput& answer) {
    if (!out.paced()) return answer.bytes;
    const std::int64_t now = reg_.timeSource().steadyUs();
    // The bytes go onto the line when they were due, however late the loop
    // noticed them; the line still never carries them faster than its pace.
    out.push(answer.bytes, answer.dueUs >= 0 ? std::min(answer.dueUs, now) : now);
    return out.take(now);
}

std::int64_t Server::nextLineDueUs() const {
    std::int64_t due = -1;
    auto consider = [&](const PacedLine& l) {
        if (!l.empty() && (due < 0 || l.nextDueUs() < due)) due = l.nextDueUs();
    };
    for (const auto& c : clients_) {
        consider(c.in);
        consider(c.out);
    }
    consider(ptyIn_);
    consider(ptyOut_);
    return due;
}

Server::~Server() {
    for (auto& c : clients_) {
        reg_.closeSession(c.session);
        net::closeSocket(c.socket);
    }
    for (auto& c : controls_) net::closeSocket(c.socket);
    if (ptySession_) reg_.closeSession(ptySession_);
    net::closeFd(ptyMaster_);
    net::closeFd(ptyOpens_);
    net::closeSocket(listener_);
    net::closeSocket(controlListener_);
}

bool Server::start(std::string* error) {
    if (!net::startup(error)) return false;
    if (options_.tcp) {
        listener_ = net::listenLoopback(options_.tcpPort, &tcpPort_, error);
        if (listener_ == net::kInvalid) return false;
    }
    if (options_.control) {
        controlListener_ = net::listenLoopback(options_.controlPort, &controlPort_, error);
        if (controlListener_ == net::kInvalid) return false;
    }
    if (options_.pty) {
        if (!net::ptySupported() || !net::openPty(&ptyMaster_, &ptyPath_, error)) {
            if (error && error->empty()) *error = "no pseudo-terminal on this platform";
            return false;
        }
        ptyOpens_ = net::ptyOpenWatch(ptyPath_);
    }
    if (options_.stdinControl && !net::stdinWaitable()) {
        if (error) *error = "control on standard input is available in the native build only; use --control-port";
        return false;
    }
    stdinOpen_ = options_.stdinControl;
    return true;
}

std::string Server::runControlLine(const std::string& line) {
    std::string word = line.substr(0, line.find_first_of(" \r\n"));
    if (word == "quit") {
        stop_ = true;
        return "OK\n";
    }
    return reg_.control(line);
}

void Server::servePty(bool hangupSeen) {
    if (ptyMaster_ == net::kInvalid) return;
    // The wait saw the port let go, or it is let go now; either way the
    // holder the session belongs to is gone, even if another program has
    // taken the port over since.
    if (hangupSeen || net::ptyLetGo(ptyMaster_)) {
        if (ptySession_ && ptyLetGoHook_) ptyLetGoHook_();
        // What the last holder wrote before it let go is still to be read:
        // it is that holder's as long as the port stays let go. A read that
        // fails says the holder's bytes are all in. A program that takes the
        // port over meanwhile is on the line now: the bytes from then on are
        // its own, and the hang-up ends nothing that comes after it.
        std::string carried;
        while (net::ptyLetGo(ptyMaster_)) {
            std::string last;
            if (net::readFd(ptyMaster_, last) != net::Io::Data) break;
            if (!net::ptyLetGo(ptyMaster_)) {
                carried = std::move(last);
                break;
            }
            if (!ptySession_) ptySession_ = reg_.openSession("pty " + ptyPath_);
            deliver(ptySession_, ptyIn_, last);
        }
        // The holder it belonged to is gone: that connection is over.
        if (ptySession_) {
            reg_.closeSession(ptySession_);
            ptySession_ = 0;
            ptyIn_.clear();
            ptyOut_.clear();
        }
        if (!carried.empty()) {
            ptySession_ = reg_.openSession("pty " + ptyPath_);
            deliver(ptySession_, ptyIn_, carried);
        }
        if (net::ptyLetGo(ptyMaster_)) return;
    }
    std::string bytes;
    const net::Io io = net::readFd(ptyMaster_, bytes);
    if (io == net::Io::Data) {
        if (!ptySession_) ptySession_ = reg_.openSession("pty " + ptyPath_);
        deliver(ptySession_, ptyIn_, bytes);
    } else if (ptySession_) {
        deliver(ptySession_, ptyIn_, {});
    }
}

void Server::pumpSessions() {
    for (auto it = clients_.begin(); it != clients_.end();) {
        if (it->in.paced()) deliver(it->session, it->in, {});
        RegisterOutput out = reg_.poll(it->session);
        const std::string wire = transmit(it->out, out);
        // A register that hangs up does so after the bytes already on the line.
        if (out.close) it->hangUp = true;
        bool drop = it->hangUp && it->out.empty();
        if (!wire.empty() && !net::sendAll(it->socket, wire)) drop = true;
        if (drop) {
            reg_.closeSession(it->session);
            net::closeSocket(it->socket);
            it = clients_.erase(it);
        } else {
            ++it;
        }
    }
    if (ptySession_) {
        RegisterOutput out = reg_.poll(ptySession_);
        const std::string wire = transmit(ptyOut_, out);
        if (!wire.empty()) net::writeFd(ptyMaster_, wire);
        if (out.close) {
            // A serial line cannot be hung up from the register's side; the
            // register simply goes quiet for this exchange.
            reg_.closeSession(ptySession_);
            ptySession_ = 0;
        }
    }
}

void Server::runOnce(int maxWaitMs) {
    std::vector<net::Waitable> items;
    items.reserve(4 + clients_.size() + controls_.size());
    auto add = [&](net::Handle h, bool socket) {
        net::Waitable w;
        w.handle = h;
        w.socket = socket;
        items.push_back(w);
    };
    auto addSocket = [&](net::Handle h) {
        if (h != net::kInvalid) add(h, true);
    };
    addSocket(listener_);
    addSocket(controlListener_);
    for (const auto& c : clients_) addSocket(c.socket);
    for (const auto& c : controls_) addSocket(c.socket);
    if (ptyMaster_ != net::kInvalid && net::ptyPeerPresent(ptyMaster_)) {
        add(ptyMaster_, false);
    } else if (ptyOpens_ != net::kInvalid) {
        add(ptyOpens_, false);  // nobody holds the port: woken when someone opens it
    }
    if (stdinOpen_) add(0, false);

    // Wake at the register's next due time and at the next byte's time on a
    // paced line, to the microsecond, or at traffic before them: a loop that
    // woke later (whole milliseconds, a fixed period) would add its lateness
    // to every answer and charge it to whoever measures the other side.
    std::int64_t waitUs = std::int64_t{std::min(maxWaitMs, kMaxWaitMs)} * 1000;
    const std::int64_t now = reg_.timeSource().steadyUs();
    auto consider = [&](int session) {
        if (auto due = reg_.nextDueUs(session)) waitUs = std::clamp<std::int64_t>(*due - now, 0, waitUs);
    };
    for (const auto& c : clients_) consider(c.session);
    if (ptySession_) consider(ptySession_);
    const std::int64_t lineDue = nextLineDueUs();
    if (lineDue >= 0) waitUs = std::clamp<std::int64_t>(lineDue - now, 0, waitUs);
    net::waitMicros(items, waitUs);

    bool ptyHangup = false;
    for (const auto& w : items) {
        if (!w.socket && w.handle == ptyMaster_ && w.hangup) ptyHangup = true;
        if (!w.readable && !w.hangup) continue;
        if (!w.socket && w.handle == ptyOpens_) {
            net::ptyOpensTaken(ptyOpens_);
        } else if (w.handle == listener_ && w.socket) {
            for (net::Handle h; (h = net::acceptClient(listener_)) != net::kInvalid;) {
                Client c;
                c.socket = h;
                c.session = reg_.openSession("tcp");
                c.in = PacedLine(options_.baud);
                c.out = PacedLine(options_.baud);
                clients_.push_back(std::move(c));
            }
        } else if (w.handle == controlListener_ && w.socket) {
            for (net::Handle h; (h = net::acceptClient(controlListener_)) != net::kInvalid;) {
                controls_.push_back({h, {}});
                net::sendAll(h, "zelvane-sim control; type help\n");
            }
        } else if (!w.socket && w.handle == 0 && stdinOpen_) {
            std::string bytes;
            if (net::readFd(0, bytes) != net::Io::Data) {
                stdinOpen_ = false;  // standard input ended; the simulator keeps serving
                continue;
            }
            stdinPending_ += bytes;
            for (std::size_t nl; (nl = stdinPending_.find('\n')) != std::string::npos;) {
                const std::string reply = runControlLine(stdinPending_.substr(0, nl));
                stdinPending_.erase(0, nl + 1);
                std::fputs(reply.c_str(), stdout);
                std::fflush(stdout);
            }
            if (stdinPending_.size() > kMaxControlLine) stdinPending_.clear();
        }
    }
    // Client sockets: request bytes or hang-ups.
    for (auto it = clients_.begin(); it != clients_.end();) {
        std::string bytes;
        net::Io io = net::Io::Nothing;
        const auto w = std::find_if(items.begin(), items.end(),
                                    [&](const net::Waitable& x) { return x.socket && x.handle == it->socket; });
        std::int64_t ageUs = -1;
        if (w != items.end() && (w->readable || w->hangup)) io = net::receive(it->socket, bytes, &ageUs);
        if (io == net::Io::Data) deliver(it->session, it->in, bytes, ageUs);
        if (io == net::Io::Closed) {
            reg_.closeSession(it->session);
            net::closeSocket(it->socket);
            it = clients_.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = controls_.begin(); it != controls_.end();) {
        std::string bytes;
        net::Io io = net::Io::Nothing;
        const auto w = std::find_if(items.begin(), items.end(),
                                    [&](const net::Waitable& x) { return x.socket && x.handle == it->socket; });
        if (w != items.end() && (w->readable || w->hangup)) io = net::receive(it->socket, bytes);
        bool drop = io == net::Io::Closed;
        if (io == net::Io::Data) {
            it->pending += bytes;
            for (std::size_t nl; (nl = it->pending.find('\n')) != std::string::npos;) {
                const std::string reply = runControlLine(it->pending.substr(0, nl));
                it->pending.erase(0, nl + 1);
                if (!net::sendAll(it->socket, reply)) drop = true;
            }
            if (it->pending.size() > kMaxControlLine) drop = true;
        }
        if (drop) {
            net::closeSocket(it->socket);
            it = controls_.erase(it);
        } else {
            ++it;
        }
    }
    servePty(ptyHangup);
    pumpSessions();
}

void Server::run() {
    while (!stop_) runOnce(kMaxWaitMs);
}

}  // namespace zlv::sim
