#pragma once
// What happened at the register, as plain text: every frame received and
// every fiscal effect. One line per entry:
//   <register time> <kind> <details>
// Tests ask for entries by kind ("exactly one receipt-close for this job",
// "no rx after the pause"); a person reads the same lines in the journal file.

#include <cstdint>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

namespace zlv::sim {

struct JournalEntry {
    std::int64_t index = 0;  // 1-based, in order of arrival
    std::string time;        // register clock, YYYY-MM-DDThh:mm:ss
    std::string kind;        // rx, rx-bad, rx-garbage, rx-stale, duplicate, fault, tx-nak,
                             // connect, disconnect, receipt-open, sale, text, subtotal,
                             // payment, receipt-close, receipt-cancel, nonfiscal-open,
                             // nonfiscal-text, nonfiscal-close, cash-in, cash-out,
                             // report-x, report-z, drawer, display, beep, qr, duplicate-print,
                             // refused, control
    std::string text;

    std::string line() const;
};

class Journal {
public:
    // Appends every new entry to this file as well (empty: memory only).
    bool openFile(const std::string& path, std::string* error);

    void add(const std::string& time, const std::string& kind, const std::string& text);
    std::vector<JournalEntry> entries() const;
    std::vector<JournalEntry> entriesOfKind(const std::string& kind) const;
    std::size_t count(const std::string& kind) const;
    // Entries with an index above the given one (to look at what came after a mark).
    std::vector<JournalEntry> since(std::int64_t index) const;
    std::int64_t lastIndex() const;
    std::string text() const;
    void clear();

private:
    mutable std::mutex mutex_;
    std::vector<JournalEntry> entries_;
    std::int64_t next_ = 1;
    std::ofstream file_;
};

// Request data as readable text: printable ASCII as is, Windows-1251 letters
// in UTF-8, TAB as "\t", other bytes as "\xNN".
std::string readableData(const std::string& bytes);

}  // namespace zlv::sim
