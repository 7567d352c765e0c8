#pragma once
// Filling the placeholders of catalog texts.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zlv::ui {

// One named placeholder: the key without braces ("folder" fills "{folder}")
// and the text that takes its place.
struct UiTextPlaceholder {
    std::u16string key;
    std::u16string value;
};

// Replaces the first "%1" of `text` with `value`. A later "%1", any "%2" and
// the inserted value itself are left as they are; a text without "%1" comes
// back unchanged.
std::u16string replaceFirstPercent1(std::u16string_view text, std::u16string_view value);

// Fills "{key}" tokens, pair by pair in list order. Every occurrence of a
// pair's token is replaced, and the search resumes after the inserted value,
// so a value is never searched for its own pair's token. Later pairs search
// the whole result, values inserted before them included. Matching is exact
// and case-sensitive; a token that no pair names stays as written.
std::u16string formatNamedPlaceholders(std::u16string_view text, const std::vector<UiTextPlaceholder>& placeholders);

// The form of a count text that follows the number `n` in the language. A
// count text holds three forms parted by '|': one, few and many. English
// takes "one" for 1 and "many" otherwise; Romanian "one" for 1, "few" for 0
// and for numbers ending in 01 to 19, "many" (with "de") otherwise; Russian
// "one" for 1, 21, 31 … (not 11), "few" for 2 to 4, 22 to 24 … (not 12 to 14),
// "many" otherwise. A text without '|' is its own form for every number;
// with fewer forms the last one serves.
std::u16string_view countForm(std::u16string_view forms, std::uint64_t n, std::string_view language);

}  // namespace zlv::ui
