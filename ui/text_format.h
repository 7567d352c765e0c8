#pragma once
// Filling the placeholders of catalog texts.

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

}  // namespace zlv::ui
