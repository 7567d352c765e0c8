/*
 * Reads the connected register's identity, then its receipt status, and turns the two answers into
 * a verdict. The identity comes first because a failed read, or an ECC other than the expected
 * one, ends the check before the status command goes out, so no verdict is drawn from another
 * register's receipt. commandsSent grows with the steps and so shows how far the check got.
 */
#include "core/service/preserved_receipt_check.h"

#include "core/service/service_steps.h"
#include "core/util/text.h"
#include "device/datecs/command_codes.h"
#include "device/datecs/device_identity.h"

namespace zlv::app {

namespace dd = zlv::device::datecs;

PreservedReceiptCheckResult runPreservedReceiptCheck(const PreservedReceiptCheckRequest& request) {
    PreservedReceiptCheckResult r;
    const dd::DatecsDeviceIdentity identity = dd::readDatecsDeviceIdentity(request.config, 0);
    r.commandsSent.push_back(dd::kCmdDiagnosticsInfo);
    r.liveEcc = core::trimAsciiWhitespace(identity.fiscalNumber);
    // The trimmed outDeviceNumber stands in when fiscalNumber is blank. Both are taken before
    // identity.ok is tested, so a failed result still carries whatever number was read.
    if (r.liveEcc.empty()) r.liveEcc = core::trimAsciiWhitespace(identity.outDeviceNumber);
    if (!identity.ok) {
        r.verdict = PreservedReceiptVerdict::IdentityUnavailable;
        r.message = identityFailureText(identity);
        return r;
    }
    if (!request.expectedEcc.empty() && request.expectedEcc != r.liveEcc) {
        r.verdict = PreservedReceiptVerdict::DeviceMismatch;
        r.message = "live command-90 ECC does not match the expected device";
        return r;
    }
    const dd::DatecsCommandExchangeResult read = serviceExchange(request.config, kPreservedReceiptCheckLabel, 76);
    r.commandsSent.push_back(dd::kCmdReceiptStatus);
    switch (classifyReceiptExchange(read)) {
        case ReceiptStateClass::FiscalOpen: r.verdict = PreservedReceiptVerdict::ReceiptOpen; break;
        case ReceiptStateClass::Closed:
            // Without the job's register only the connected one's state is known.
            r.verdict = request.expectedEcc.empty() ? PreservedReceiptVerdict::NoOpenReceiptOnConnected
                                                    : PreservedReceiptVerdict::NoOpenReceipt;
            break;
        default: r.verdict = PreservedReceiptVerdict::Undetermined; break;
    }
    return r;
}

}  // namespace zlv::app
