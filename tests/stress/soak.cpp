// Soak: thousands of job files through one folder bridge (the product's
// bridge, job pipeline and device link) against zelvane-sim (its own
// process, so that only the bridge's memory is measured here) on loopback
// TCP, with faults injected at a low rate through its control port and the operator played
// by this program: "Check again" once the register's tax link is back for a
// job that waits for the 72-hour block, the keypad's cancel for a receipt
// left open and Start again after any other pause. Resident memory is
// sampled along the way. The journal and the folders are then checked by
// soak.py with the same checks as the kill harness.
//
//   zelvane-soak <work folder> <jobs> <register port> <control port> [seed] [fault rate] [synforever]
//
// synforever 0 leaves out the register that sends SYN for ever: each costs
// the link's full minute of patience, too long for the short form.
//
// Prints key=value figures; exit 0, or 1 when the run could not finish.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/bridge/folder_bridge.h"
#include "core/config/app_settings.h"
#include "core/pipeline/job_processors.h"
#include "core/util/waitable_clock.h"
#include "tools/sim/sim_net.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using zlv::app::BridgeEvent;
using zlv::app::BridgeEventKind;

namespace {

// The machine's clock, except that a wait longer than a moment is cut
// short and the clock jumps to its deadline: the bridge's retry waits and
// poll intervals pass at once, the register and the line keep real time.
class HurriedClock final : public zlv::core::WaitableClock {
public:
    std::chrono::system_clock::time_point now() const override { return std::chrono::system_clock::now() + skipped(); }
    zlv::core::CivilTime toLocal(std::chrono::system_clock::time_point t) const override {
        return zlv::core::systemClock().toLocal(t);
    }
    SteadyTime steadyNow() const override { return std::chrono::steady_clock::now() + skipped(); }
    void waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, SteadyTime deadline) override {
        const auto left = deadline - steadyNow();
        if (left > kMoment) {
            std::lock_guard<std::mutex> g(m_);
            skip_ += std::chrono::duration_cast<std::chrono::microseconds>(left - kMoment);
        }
        cv.wait_for(lock, std::min<std::chrono::steady_clock::duration>(left, kMoment));
    }

private:
    static constexpr auto kMoment = 5ms;
    std::chrono::microseconds skipped() const {
        std::lock_guard<std::mutex> g(m_);
        return skip_;
    }
    mutable std::mutex m_;
    std::chrono::microseconds skip_{0};
};

// Under AddressSanitizer freed memory waits in its quarantine and the
// resident size says nothing about the program.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMemoryMeaningful = false;
#else
constexpr bool kMemoryMeaningful = true;
#endif

long residentKiB() {
    std::ifstream f("/proc/self/status");
    for (std::string line; std::getline(f, line);) {
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    }
    return -1;
}

std::string jobText(const std::string& name, int lines) {
    std::string t;
    for (int i = 0; i < lines; ++i) t += "S,1,______,_,__;" + name + "~unit~buc;A;1.00;1\r\n";
    return t + "T,1,______,_,__;0;" + std::to_string(lines) + ".00\r\n";
}

// One command over the simulator's control port; its answer.
std::string control(std::uint16_t port, const std::string& line) {
    namespace net = zlv::sim::net;
    std::string error;
    net::Handle h = net::connectLoopback(port, &error);
    if (h == net::kInvalid) return "ERROR " + error;
    std::string got;
    auto readUntil = [&](auto done) {
        const auto end = std::chrono::steady_clock::now() + 30s;
        while (!done() && std::chrono::steady_clock::now() < end) {
            std::vector<net::Waitable> w = {{h, true}};
            net::wait(w, 50);
            if ((w[0].readable || w[0].hangup) && net::receive(h, got) == net::Io::Closed) break;
        }
    };
    readUntil([&] { return got.find('\n') != std::string::npos; });  // the greeting
    got.clear();
    net::sendAll(h, line + "\n");
    readUntil([&] {
        return (got.size() >= 3 && got.compare(got.size() - 3, 3, "OK\n") == 0) ||
               got.find("ERROR") != std::string::npos;
    });
    net::closeSocket(h);
    return got;
}

// What the operator has been told, from the bridge's events.
struct OperatorView {
    std::mutex m;
    std::string waitingFor;  // the reason of the last job kept for the operator
    std::map<BridgeEventKind, long> counts;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::cerr << "usage: zelvane-soak <work folder> <jobs> <register port> <control port> [seed] [fault rate]"
                     " [synforever]\n";
        return 2;
    }
    const fs::path work = fs::absolute(argv[1]);
    const long jobs = std::atol(argv[2]);
    const int registerPort = std::atoi(argv[3]);
    const auto controlPort = static_cast<std::uint16_t>(std::atoi(argv[4]));
    const unsigned seed = argc > 5 ? static_cast<unsigned>(std::atol(argv[5])) : std::random_device{}();
    const double faultRate = argc > 6 ? std::atof(argv[6]) : 0.02;
    const bool synForever = argc > 7 ? std::atoi(argv[7]) != 0 : true;
    auto sim = [&](const std::string& line) { return control(controlPort, line); };
    std::mt19937 rng(seed);
    auto chance = [&](double p) { return std::uniform_real_distribution<double>(0, 1)(rng) < p; };

    const fs::path store = work / "store";
    for (const char* d : {"input", "output", "error", "logs"}) fs::create_directories(store / d);

    {
        std::ofstream ini(work / "Zelvane.ini");
        ini << "[Bridge]\ninputFolder=" << (store / "input").string() << "\ninputMask=*.inp\n"
            << "outputFolder=" << (store / "output").string() << "\nerrorFolder=" << (store / "error").string()
            << "\nlogFolder=" << (store / "logs").string()
            << "\npollIntervalMs=100\nstableFileChecks=1\nstableFileDelayMs=10\n"
            << "[DATECS]\nconnectionType=TCP\ntcpHost=127.0.0.1\ntcpPort=" << registerPort
            << "\ndatecsOperatorPassword=9517\ndefaultUnit=buc\n[Application]\nuiLanguage=en\n";
    }
    std::vector<std::string> messages;
    const zlv::core::AppSettings settings = zlv::core::loadAppSettings(work / "Zelvane.ini", messages);
    for (const auto& m : messages) std::cerr << "settings: " << m << "\n";

    HurriedClock clock;
    zlv::core::DefaultBridgeJobProcessor processor;
    OperatorView view;
    auto bridge = std::make_unique<zlv::app::FolderBridge>(clock);
    bridge->setJobProcessor(&processor);
    bridge->setEventListener([&](const BridgeEvent& e) {
        std::lock_guard<std::mutex> g(view.m);
        ++view.counts[e.kind];
        if (e.kind == BridgeEventKind::NeedsOperator) view.waitingFor = e.message;
    });
    bridge->updateSettings(settings, 0);
    bridge->startWorker();
    bridge->inspectJobStore();
    bridge->setArmed(true);

    // Faults of the line and of the register; each hits one frame.
    std::vector<std::string> faults = {
        "action=noanswer",           "action=lost",   "action=nak",     "action=delay ms=300 syn=1", "action=close",
        "action=error code=-111008", "action=badbcc", "action=partial", "action=garbage hex=FF00",
    };
    if (synForever) faults.push_back("action=synforever");
    const std::vector<int> commands = {90, 48, 49, 49, 53, 56};

    std::ofstream manifest(work / "jobs.txt");  // each job's name and its number of lines
    long dropped = 0, injected = 0, blocks = 0, checksAgain = 0, cancels = 0, restarts = 0;
    std::vector<std::pair<long, long>> memory;  // jobs dropped, KiB
    const auto t0 = std::chrono::steady_clock::now();
    auto lastProgress = t0;
    long lastDone = -1;
    auto inputCount = [&] {
        long n = 0;
        for (const auto& e : fs::directory_iterator(store / "input")) n += e.path().extension() == ".inp";
        return n;
    };
    for (;;) {
        const long pending = inputCount();
        const long done = dropped - pending;
        if (dropped >= jobs && pending == 0 && bridge->armed() && !bridge->busy()) break;
        while (dropped < jobs && inputCount() < 3) {
            char name[32];
            std::snprintf(name, sizeof name, "S%07ld", ++dropped);
            const int lines = std::uniform_int_distribution<int>(1, 10)(rng);
            const bool invalid = chance(0.005);
            const std::string text = invalid ? std::string("not a job line ") + name + "\r\n" : jobText(name, lines);
            manifest << name << ' ' << (invalid ? std::string("invalid") : std::to_string(lines)) << '\n';
            const fs::path tmp = store / "input" / (std::string(name) + ".writing");
            std::ofstream(tmp, std::ios::binary) << text;
            fs::rename(tmp, store / "input" / (std::string(name) + ".inp"));
            if (chance(faultRate)) {
                ++injected;
                if (chance(0.15)) {
                    // The tax link has been down for three days: command 48 is refused.
                    sim("set tax-link offline");
                    sim("set tax-link-last-sync 2000-01-01T00:00:00");
                    ++blocks;
                } else {
                    const int cmd = commands[rng() % commands.size()];
                    sim("fault cmd=" + std::to_string(cmd) + " count=1 " + faults[rng() % faults.size()]);
                }
            }
            if (dropped % 100 == 0) memory.emplace_back(dropped, residentKiB());
        }
        if (!bridge->armed() && !bridge->busy()) {
            // The operator reads the notice and acts.
            std::this_thread::sleep_for(20ms);
            std::string reason;
            {
                std::lock_guard<std::mutex> g(view.m);
                reason = view.waitingFor;
                view.waitingFor.clear();
            }
            sim("clear-faults");
            if (sim("state").find("\nreceipt=none\n") == std::string::npos) {
                sim("set receipt none");  // cancelled on the keypad
                ++cancels;
            }
            if (reason == "mev_blocked_72h") {
                sim("set tax-link online");
                bridge->requestRecoveryPass();
                ++checksAgain;
                std::this_thread::sleep_for(50ms);
                if (!bridge->armed()) bridge->setArmed(true);
            } else {
                sim("set tax-link online");
                bridge->setArmed(true);
                ++restarts;
            }
        }
        if (done != lastDone) {
            lastDone = done;
            lastProgress = std::chrono::steady_clock::now();
        } else if (std::chrono::steady_clock::now() - lastProgress > 120s) {
            std::cerr << "no progress for two minutes at job " << done << "\n";
            break;
        }
        std::this_thread::sleep_for(2ms);
    }
    memory.emplace_back(dropped, residentKiB());
    manifest.close();
    bridge->setArmed(false);
    bridge->requestStop();
    bridge->joinWorker();
    bridge.reset();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();

    std::cout << "seed=" << seed << "\njobs=" << dropped << "\nfaults_injected=" << injected
              << "\ntax_link_blocks=" << blocks << "\nchecks_again=" << checksAgain
              << "\nreceipts_cancelled_on_keypad=" << cancels << "\nstarts_after_pause=" << restarts
              << "\nseconds=" << seconds << "\n";
    for (const auto& [k, v] : view.counts)
        std::cout << "event_" << zlv::app::bridgeEventKindName(k) << "=" << v << "\n";
    std::cout << "memory_meaningful=" << (kMemoryMeaningful ? 1 : 0) << "\nmemory_kib=";
    for (std::size_t i = 0; i < memory.size(); ++i) {
        std::cout << (i ? "," : "") << memory[i].first << ":" << memory[i].second;
    }
    std::cout << "\n";
    return inputCount() == 0 ? 0 : 1;
}
