#pragma once
// The outcome record of a file or pipeline step, used all over the program:
// an ok flag, a machine code (upper case with underscores, empty on success),
// a human message in English and an optional detail (usually the path
// concerned). Header-only so that layers below the job-file code (the
// offline transport) can return it too.

#include <optional>
#include <string>
#include <utility>

namespace zlv::core {

struct OperationResult {
    int ok = 0;  // 1 success, 0 failure; readers test for non-zero
    std::string code;
    std::string message;
    std::optional<std::string> detail;

    OperationResult() = default;
    OperationResult(int okValue, std::string codeText, std::string messageText,
                    std::optional<std::string> detailText = std::nullopt)
        : ok(okValue), code(std::move(codeText)), message(std::move(messageText)), detail(std::move(detailText)) {}

    static OperationResult success(std::string messageText) {
        return OperationResult(1, std::string(), std::move(messageText));
    }
    static OperationResult failure(std::string codeText, std::string messageText,
                                   std::optional<std::string> detailText = std::nullopt) {
        return OperationResult(0, std::move(codeText), std::move(messageText), std::move(detailText));
    }

    explicit operator bool() const { return ok != 0; }
    // The detail text, or empty when there is none.
    std::string detailText() const { return detail ? *detail : std::string(); }
};

}  // namespace zlv::core
