/*
 * Shortens text to a pixel width by measuring candidates and keeping the longest that fits.
 * elideTextEnd cuts the end; elideFolderPath cuts the middle and falls back to elideTextEnd when
 * the path has no usable head and tail or even the tail is too wide. Both use a binary search,
 * which relies on longer candidates not being narrower.
 */
#include "core/settings_controls/text_elision.h"

#include <optional>

namespace zlv::settingswin {
namespace {

constexpr std::u16string_view kEllipsis = u"...";

bool isSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

// A prefix never ends on the first half of a surrogate pair.
std::u16string_view wholePrefix(std::u16string_view text, std::size_t n) {
    // If n = 1 would split a pair, the prefix becomes empty.
    if (n > 0 && n < text.size() && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF) --n;
    return text.substr(0, n);
}

std::u16string_view withoutTrailingSeparators(std::u16string_view text) {
    std::size_t end = text.size();
    while (end > 0 && isSeparator(text[end - 1])) --end;
    return text.substr(0, end);
}

}  // namespace

std::u16string elideTextEnd(std::u16string_view text, float width, const TextWidthFn& measure) {
    const auto fits = [&](std::u16string_view t) { return measure(t) <= width + 0.5f; };
    if (text.empty() || width < 8.0f || fits(text)) return std::u16string(text);
    if (!fits(kEllipsis)) return std::u16string(kEllipsis);
    std::size_t lo = 0;
    std::size_t hi = text.size();
    while (lo < hi) {
        // Rounding up makes mid greater than lo, so lo = mid always moves on; rounding down would
        // loop forever at hi = lo + 1.
        const std::size_t mid = (lo + hi + 1) / 2;
        std::u16string candidate(wholePrefix(text, mid));
        candidate += kEllipsis;
        if (fits(candidate)) {
            lo = mid;
        } else {
            hi = mid - 1;
        }
    }
    std::u16string result(wholePrefix(text, lo));
    result += kEllipsis;
    return result;
}

std::u16string elideFolderPath(std::u16string_view text, float width, const TextWidthFn& measure) {
    const auto fits = [&](std::u16string_view t) { return measure(t) <= width + 0.5f; };
    if (text.empty() || width < 8.0f || fits(text)) return std::u16string(text);

    const std::u16string_view trimmed = withoutTrailingSeparators(text);
    const std::size_t end = trimmed.size();
    std::optional<std::size_t> last;
    std::optional<std::size_t> beforeLast;
    // Finds the last two separators from the right. In "C:\Shop\data\out\today" the tail becomes
    // "out\today" and the head "C:\Shop\data"; with a single separator the tail is just the last
    // name.
    for (std::size_t i = end; i-- > 0;) {
        if (!isSeparator(text[i])) continue;
        if (!last) {
            last = i;
        } else {
            beforeLast = i;
            break;
        }
    }
    // No separator after the first character: no head and tail to keep.
    if (!last || *last == 0) return elideTextEnd(text, width, measure);
    const std::size_t tailStart = (beforeLast ? *beforeLast : *last) + 1;
    const std::u16string_view tail = trimmed.substr(tailStart);
    if (tail.empty() || tail.size() >= text.size()) return elideTextEnd(text, width, measure);
    const std::u16string_view head = withoutTrailingSeparators(text.substr(0, tailStart));

    const auto candidateFor = [&](std::u16string_view prefix) {
        std::u16string c(prefix);
        c += u"\\";
        c += kEllipsis;
        c += u"\\";
        c += tail;
        return c;
    };
    // The narrowest form is tried first, so best always holds a candidate that fits.
    std::u16string best = std::u16string(kEllipsis) + u"\\" + std::u16string(tail);
    if (!fits(best)) return elideTextEnd(text, width, measure);

    std::size_t lo = 0;
    if (head.size() >= 2 && head[1] == u':') {
        const std::u16string drive = candidateFor(head.substr(0, 2));
        if (fits(drive)) best = drive;
        // The search starts after the drive, so a prefix never ends between the letter and its
        // colon.
        lo = 2;
    }
    std::size_t hi = head.size();
    while (lo < hi) {
        const std::size_t mid = (lo + hi + 1) / 2;
        // The search goes by code unit, so the last kept folder name may be cut short. Trailing
        // separators are removed because candidateFor adds its own.
        const std::u16string candidate = candidateFor(withoutTrailingSeparators(wholePrefix(head, mid)));
        if (fits(candidate)) {
            best = candidate;
            lo = mid;
        } else {
            hi = mid - 1;
        }
    }
    return best;
}

}  // namespace zlv::settingswin
