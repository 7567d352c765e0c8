// The program's front ends: the register on a loopback TCP port, the
// control port, and (native build) the pseudo-terminal.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "tests/tools/sim/sim_test_util.h"
#include "tools/sim/sim_net.h"
#include "tools/sim/sim_server.h"

#ifndef _WIN32
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>
#endif

using namespace zlv::sim;
using simtest::parse;
using simtest::request;

namespace {

RegisterOptions quick() {
    RegisterOptions o;
    o.readMs = 1;
    o.printMs = 1;
    o.reportMs = 1;
    return o;
}

// A running simulator on ephemeral loopback ports.
class Running {
public:
    explicit Running(bool pty = false) : reg(time, RegisterState{}, quick()) {
        ServerOptions o;
        o.tcpPort = 0;
        o.control = true;
        o.controlPort = 0;
        o.pty = pty;
        server = std::make_unique<Server>(reg, o);
        std::string e;
        started = server->start(&e);
        EXPECT_TRUE(started) << e;
        if (started)
            loop = std::thread([this] {
                while (!server->stopped()) server->runOnce(5);
            });
    }
    ~Running() {
        server->stop();
        if (loop.joinable()) loop.join();
    }
    SystemTime time;
    Register reg;
    std::unique_ptr<Server> server;
    std::thread loop;
    bool started = false;
};

// Reads until the predicate holds, the peer closes, or two seconds pass.
template <class Done>
std::string readUntil(net::Handle s, Done done, bool* closed = nullptr) {
    std::string got;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < end && !done(got)) {
        std::vector<net::Waitable> w = {{s, true}};
        net::wait(w, 50);
        if (!w[0].readable && !w[0].hangup) continue;
        if (net::receive(s, got) == net::Io::Closed) {
            if (closed) *closed = true;
            break;
        }
    }
    return got;
}

std::string talk(net::Handle s, const std::string& frame) {
    EXPECT_TRUE(net::sendAll(s, frame));
    return readUntil(s, [](const std::string& b) { return answerComplete(b); });
}

std::string control(net::Handle s, const std::string& line) {
    EXPECT_TRUE(net::sendAll(s, line + "\n"));
    return readUntil(s, [](const std::string& b) {
        return b.size() >= 3 && (b.compare(b.size() - 3, 3, "OK\n") == 0 || b.rfind("ERROR", 0) == 0);
    });
}

}  // namespace

TEST(SimServer, TcpServesAReceiptAndKeepsStateAcrossConnections) {
    Running sim;
    ASSERT_TRUE(sim.started);
    ASSERT_NE(sim.server->tcpPort(), 0);
    std::string e;
    net::Handle a = net::connectLoopback(sim.server->tcpPort(), &e);
    ASSERT_NE(a, net::kInvalid) << e;
    EXPECT_EQ(parse(talk(a, request(0x20, 90, ""))).field(8), "02517985");
    EXPECT_EQ(parse(talk(a, request(0x21, 48, "1\t9517\t1\t"))).code(), 0);
    EXPECT_EQ(parse(talk(a, request(0x22, 49, "Item\t1\t2.00\t1\t\t\t\t\t"))).code(), 0);
    net::closeSocket(a);

    net::Handle b = net::connectLoopback(sim.server->tcpPort(), &e);
    ASSERT_NE(b, net::kInvalid) << e;
    const auto st = parse(talk(b, request(0x20, 76, "")));
    EXPECT_EQ(st.field(1), "1");
    EXPECT_EQ(st.field(6), "2.00");
    EXPECT_EQ(parse(talk(b, request(0x21, 56, ""))).code(), 0);
    net::closeSocket(b);
    EXPECT_EQ(sim.reg.journal().count("receipt-close"), 1u);
    EXPECT_GE(sim.reg.journal().count("connect"), 2u);
}

TEST(SimServer, ControlPortSetsStateAndFaultsAndDumpsTheJournal) {
    Running sim;
    ASSERT_TRUE(sim.started);
    std::string e;
    net::Handle c = net::connectLoopback(sim.server->controlPort(), &e);
    ASSERT_NE(c, net::kInvalid) << e;
    readUntil(c, [](const std::string& b) { return b.find('\n') != std::string::npos; });
    EXPECT_EQ(control(c, "set paper-end 1"), "OK\n");
    EXPECT_EQ(control(c, "fault cmd=62 action=close"), "OK\n");
    EXPECT_EQ(control(c, "set no-such-key 1").rfind("ERROR unknown state key", 0), 0u);

    net::Handle r = net::connectLoopback(sim.server->tcpPort(), &e);
    ASSERT_NE(r, net::kInvalid) << e;
    EXPECT_EQ(parse(talk(r, request(0x20, 74, ""))).status[2], 0x81);
    bool closed = false;
    EXPECT_TRUE(net::sendAll(r, request(0x21, 62, "")));
    EXPECT_EQ(readUntil(
                  r, [](const std::string&) { return false; }, &closed),
              "");
    EXPECT_TRUE(closed);
    net::closeSocket(r);

    const std::string journal = control(c, "journal");
    EXPECT_NE(journal.find(" rx frame=1 seq=0x20 cmd=74"), std::string::npos);
    EXPECT_NE(journal.find(" fault "), std::string::npos);
    EXPECT_NE(control(c, "state").find("paper-end=1\n"), std::string::npos);
    EXPECT_EQ(control(c, "quit"), "OK\n");
    net::closeSocket(c);
}

#ifndef _WIN32
TEST(SimServer, PtyServesTheRegisterOnePortOpenAtATime) {
    Running sim(true);
    ASSERT_TRUE(sim.started);
    const std::string path = sim.server->ptyPath();
    ASSERT_FALSE(path.empty());
    auto session = [&](std::uint8_t seq, unsigned cmd, const std::string& data) {
        const int fd = open(path.c_str(), O_RDWR | O_NOCTTY);
        EXPECT_GE(fd, 0);
        termios t{};
        tcgetattr(fd, &t);
        cfmakeraw(&t);
        tcsetattr(fd, TCSANOW, &t);
        const std::string frame = request(seq, cmd, data);
        EXPECT_EQ(write(fd, frame.data(), frame.size()), static_cast<ssize_t>(frame.size()));
        std::string got;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (!answerComplete(got) && std::chrono::steady_clock::now() < end) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 50) > 0) {
                char buf[256];
                const ssize_t n = read(fd, buf, sizeof buf);
                if (n > 0) got.append(buf, static_cast<std::size_t>(n));
            }
        }
        close(fd);
        return parse(got);
    };
    auto waitForDisconnects = [&](std::size_t n) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (sim.reg.journal().count("disconnect") < n && std::chrono::steady_clock::now() < end) {
            std::this_thread::yield();
        }
        ASSERT_EQ(sim.reg.journal().count("disconnect"), n);
    };
    EXPECT_EQ(session(0x20, 90, "").field(7), "DT517985");
    // Once the simulator has seen the port closed, the next open is a new
    // connection to the same register: a new SEQ is a new command...
    waitForDisconnects(1);
    const auto second = session(0x21, 62, "");
    EXPECT_TRUE(second.frame);
    EXPECT_EQ(second.cmd, 62u);
    // ...and the SEQ of the frame before, sent after a reopen, is answered from
    // the duplicate guard: a register cannot see the host reopen its port.
    waitForDisconnects(2);
    const auto third = session(0x21, 74, "");
    EXPECT_TRUE(third.frame);
    EXPECT_EQ(third.cmd, 62u);
    EXPECT_EQ(sim.reg.journal().count("duplicate"), 1u);
}

#ifdef __linux__
// While nobody holds the port the loop cannot wait on the master end (it
// reports the hang-up at once); it waits on the watch of the slave end's
// opens, so the first frame after an open is read as it comes.
TEST(SimServer, AnOpenOfThePortWakesTheWaitWhileNobodyHoldsIt) {
    net::Handle master = net::kInvalid;
    std::string path;
    ASSERT_TRUE(net::openPty(&master, &path, nullptr));
    const net::Handle opens = net::ptyOpenWatch(path);
    ASSERT_NE(opens, net::kInvalid);
    std::vector<net::Waitable> items(1);
    items[0].handle = opens;
    items[0].socket = false;
    net::waitMicros(items, 0);
    EXPECT_FALSE(items[0].readable) << "nobody opened the port yet";

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const int fd = open(path.c_str(), O_RDWR | O_NOCTTY);
        ASSERT_GE(fd, 0);
        net::waitMicros(items, 10'000'000);
        EXPECT_TRUE(items[0].readable);
        net::ptyOpensTaken(opens);
        net::waitMicros(items, 0);
        EXPECT_FALSE(items[0].readable) << "the open was taken";
        close(fd);
    }
    net::closeFd(opens);
    net::closeFd(master);
}
#endif

// A program that closes the port and opens it again at once (or the next
// program) writes its first frame within microseconds. The loop below is
// turned by hand and the take-over happens at the one moment it can hurt:
// after the loop has found the port let go, before it reads the line.
TEST(SimServer, PtyBytesAfterAHangUpBelongToWhoeverHoldsThePortNow) {
    struct Case {
        const char* name;
        bool leaveFrame;  // the first holder writes a last frame and lets go before it is read
        bool takeOver;    // the second holder opens and writes the moment the hang-up is found,
                          // else once the first holder's session is over
    };
    const Case cases[] = {
        {"take-over", false, true},
        {"last frame, nobody after", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SystemTime time;
        Register reg(time, RegisterState{}, quick());
        ServerOptions o;
        o.tcpPort = 0;
        o.pty = true;
        Server server(reg, o);
        std::string e;
        ASSERT_TRUE(server.start(&e)) << e;
        const std::string path = server.ptyPath();
        auto openPort = [&] {
            const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
            EXPECT_GE(fd, 0);
            termios t{};
            tcgetattr(fd, &t);
            cfmakeraw(&t);
            tcsetattr(fd, TCSANOW, &t);
            return fd;
        };
        auto send = [](int fd, const std::string& frame) {
            EXPECT_EQ(write(fd, frame.data(), frame.size()), static_cast<ssize_t>(frame.size()));
        };
        // Turns the loop until the predicate holds; a bounded number of turns, not a time.
        auto turnUntil = [&](auto done) {
            for (int i = 0; i < 2000 && !done(); ++i) server.runOnce(2);
            return done();
        };
        auto answered = [&](int fd, std::string& got) {
            return turnUntil([&] {
                char buf[512];
                for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) got.append(buf, static_cast<std::size_t>(n));
                return answerComplete(got);
            });
        };
        auto journalHas = [&](const std::string& text) { return reg.journal().text().find(text) != std::string::npos; };

        const int first = openPort();
        send(first, request(0x20, 90, ""));
        std::string got;
        ASSERT_TRUE(answered(first, got));
        if (c.leaveFrame) send(first, request(0x21, 90, ""));

        int second = -1;
        if (c.takeOver) {
            server.setPtyLetGoHook([&] {
                if (second >= 0) return;
                second = openPort();
                send(second, request(0x22, 74, ""));
            });
        }
        close(first);
        if (!c.takeOver) {
            // The hang-up is over before the next holder comes.
            ASSERT_TRUE(turnUntil([&] { return reg.journal().count("disconnect") == 1; }));
            second = openPort();
            send(second, request(0x22, 74, ""));
        }
        got.clear();
        EXPECT_TRUE(turnUntil([&] { return journalHas(" seq=0x22 cmd=74 "); }))
            << "the second holder's frame never reached the register\n"
            << reg.journal().text();
        EXPECT_TRUE(answered(second, got)) << reg.journal().text();
        // Every frame written reached the register once, and the first
        // holder's session ended before the second one's began.
        EXPECT_EQ(reg.journal().count("rx"), c.leaveFrame ? 3u : 2u);
        EXPECT_EQ(reg.journal().count("duplicate"), 0u);
        const auto connects = reg.journal().entriesOfKind("connect");
        const auto disconnects = reg.journal().entriesOfKind("disconnect");
        ASSERT_EQ(connects.size(), 2u) << reg.journal().text();
        ASSERT_FALSE(disconnects.empty());
        EXPECT_LT(disconnects[0].index, connects[1].index);
        // What the second holder reads is the answer to its own frame.
        EXPECT_TRUE(journalHas(" tx session=2 seq=0x22 cmd=74 ")) << reg.journal().text();
        if (c.leaveFrame) {
            // Nobody was on the line for the answer to the last frame.
            EXPECT_TRUE(journalHas(" rx frame=2 seq=0x21 cmd=90 ")) << reg.journal().text();
            EXPECT_EQ(reg.journal().count("tx-lost"), 1u);
        }
        close(second);
    }
}
#endif

TEST(SimServer, BaudRatePacesBothWaysAndTheStatsCountTheBytes) {
    // At 9600 baud a byte takes 1.04 ms: the answer to a frame cannot come
    // back before the request and the answer have crossed the line, on top
    // of the register's own time.
    SystemTime time;
    RegisterOptions o = quick();
    o.readMs = 0;
    Register reg(time, RegisterState{}, o);
    ServerOptions so;
    so.tcpPort = 0;
    so.baud = 9600;
    Server server(reg, so);
    std::string e;
    ASSERT_TRUE(server.start(&e)) << e;
    std::thread loop([&] {
        while (!server.stopped()) server.runOnce(5);
    });
    net::Handle s = net::connectLoopback(server.tcpPort(), &e);
    ASSERT_NE(s, net::kInvalid) << e;
    const std::string frame = request(0x20, 90, "");
    const auto start = std::chrono::steady_clock::now();
    const std::string answer = talk(s, frame);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    net::closeSocket(s);
    server.stop();
    loop.join();
    ASSERT_TRUE(answerComplete(answer));
    EXPECT_EQ(parse(answer).field(8), "02517985");
    const double lineMs = static_cast<double>(frame.size() + answer.size()) * 1e4 / 9600;
    EXPECT_GE(ms, lineMs) << "request " << frame.size() << " bytes, answer " << answer.size();

    const Register::Stats st = reg.stats();
    EXPECT_EQ(st.frames, 1);
    EXPECT_EQ(st.bytesIn, static_cast<std::int64_t>(frame.size()));
    EXPECT_EQ(st.bytesOut, static_cast<std::int64_t>(answer.size()));
    EXPECT_EQ(reg.control("clear-stats"), "OK\n");
    EXPECT_EQ(reg.control("stats"), "bytes-in=0\nbytes-out=0\nsyn-bytes=0\nframes=0\nprocessing-ms=0\nOK\n");
}
