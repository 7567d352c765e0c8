/*
 * Turns the trailing arguments of a printing tool into a RealActionFlags in one pass from left to
 * right, ending at the first argument it does not accept.
 */
#include "app/real_action_flags.h"

namespace zlv::app {

bool parseRealActionFlags(const ToolContext& ctx, int first, RealActionOptions options, RealActionFlags& flags) {
    for (int i = first; i < ctx.argc; ++i) {
        const std::string arg = ctx.text(i);
        if (arg == "--confirm-real-fiscal-receipt") {
            flags.confirmReceipt = true;
        } else if (arg == "--i-understand-this-will-print-fiscal-receipt") {
            flags.understandPrinting = true;
        } else if (arg == "--execute-real-action") {
            flags.executeRealAction = true;
        } else if ((arg == "--out" && options.out) || (arg == "--result-report" && options.resultReport)) {
            // The next argument is taken as the path whatever it looks like: "--out
            // --execute-real-action" sets outPath and confirms nothing.
            if (i + 1 >= ctx.argc) return false;
            (arg == "--out" ? flags.outPath : flags.resultReportPath) = ctx.text(++i);
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace zlv::app
