/*
 * Keeps numbered entries in memory, in order of arrival, and copies each to a file once one is
 * open. One mutex guards the list, the counter and the stream, and the queries return copies, so a
 * caller can go through a result while other threads add entries.
 */
#include "tools/sim/sim_journal.h"

#include <cstdio>

namespace zlv::sim {

std::string JournalEntry::line() const {
    return "#" + std::to_string(index) + " " + time + " " + kind + (text.empty() ? "" : " " + text);
}

bool Journal::openFile(const std::string& path, std::string* error) {
    std::lock_guard<std::mutex> lock(mutex_);
    file_.open(path, std::ios::out | std::ios::app | std::ios::binary);
    if (!file_) {
        if (error) *error = "cannot open journal file: " + path;
        return false;
    }
    return true;
}

void Journal::add(const std::string& time, const std::string& kind, const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The number is taken under the lock, so list order, file order and index agree.
    JournalEntry e{next_++, time, kind, text};
    if (file_.is_open()) {
        file_ << e.line() << '\n';
        // Flushed per entry so that someone reading the file sees the line at once.
        file_.flush();
    }
    entries_.push_back(std::move(e));
}

std::vector<JournalEntry> Journal::entries() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return entries_;
}

std::vector<JournalEntry> Journal::entriesOfKind(const std::string& kind) const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<JournalEntry> out;
    for (const auto& e : entries_) {
        if (e.kind == kind) out.push_back(e);
    }
    return out;
}

// Takes no lock itself: entriesOfKind does, and std::mutex may not be locked twice by one thread.
std::size_t Journal::count(const std::string& kind) const { return entriesOfKind(kind).size(); }

std::vector<JournalEntry> Journal::since(std::int64_t index) const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<JournalEntry> out;
    for (const auto& e : entries_) {
        if (e.index > index) out.push_back(e);
    }
    return out;
}

// Gives 0 before the first entry, which makes since(0) return everything held.
std::int64_t Journal::lastIndex() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return next_ - 1;
}

std::string Journal::text() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string out;
    for (const auto& e : entries_) out += e.line() + "\n";
    return out;
}

// Numbering goes on and the file keeps its lines, so an index noted earlier stays usable with
// since.
void Journal::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.clear();
}

std::string readableData(const std::string& bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        if (c == '\t') {
            out += "\\t";
        } else if (c == '\\') {
            out += "\\\\";
        } else if (c >= 0x20 && c < 0x7F) {
            out.push_back(static_cast<char>(c));
        } else if (c >= 0xC0 || c == 0xA8 || c == 0xB8) {
            // Windows-1251 Cyrillic: А..я from U+0410, Ё U+0401, ё U+0451.
            unsigned cp = c >= 0xC0 ? 0x410u + (c - 0xC0u) : (c == 0xA8 ? 0x401u : 0x451u);
            // These code points all need two UTF-8 bytes: 0xC0 becomes U+0410 and goes out as D0
            // 90.
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        }
    }
    return out;
}

}  // namespace zlv::sim
