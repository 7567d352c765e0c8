#pragma once
// The register refusals and doubtful outcomes the operator must resolve at
// the register, each with texts in Russian, Romanian and English.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zlv::device::datecs {

enum class IncidentMutationSafety : std::int32_t {
    NoMutationOccurred = 0,
    MutationMayHaveStarted = 1,
    AmbiguousPostMutation = 2,
};

enum class IncidentRetryPolicy : std::int32_t {
    None = 0,
    ReplaySameJobOnCheckAgain = 1,
    FailStopManualResolve = 3,
};

struct OperatorIncident {
    std::int32_t category = 0;
    std::int32_t deviceErrorCode = 0;
    std::string key;
    std::u16string titleRu, titleRo, titleEn;
    std::u16string messageRu, messageRo, messageEn;
    std::u16string actionsRu, actionsRo, actionsEn;
    std::u16string technicalNote;
    std::int32_t mutationSafety = 0;
    std::int32_t retryPolicy = 0;
    bool flagA = false;
    bool flagB = false;
    bool flagC = false;

    // The text in a user-interface language: "ro" Romanian, "en" English,
    // any other code Russian.
    const std::u16string& title(std::string_view language) const;
    const std::u16string& message(std::string_view language) const;
    const std::u16string& actions(std::string_view language) const;
};

std::optional<OperatorIncident> findOperatorIncidentByDeviceError(std::int32_t code);
std::optional<OperatorIncident> findOperatorIncidentByKey(std::string_view key);
// "device error <code> (<key>)", or "... (no catalog entry)".
std::string describeDeviceErrorCode(std::int32_t code);

}  // namespace zlv::device::datecs
