#pragma once
// The job processors: the one implementation behind IRealJobProcessor, which
// runs the real job pipeline, and the two thin processors the bridge's owners
// install (the graphical application and the headless runner). Both forward
// to one process-wide adapter, which the command-line real job calls too.
// All are stateless and may be called from any thread.

#include "core/files/atomic_file.h"
#include "core/pipeline/real_job.h"
#include "core/util/clock.h"

namespace zlv::core {

// Runs the pipeline and turns its run into a RealJobResult. The clock stamps
// the job id, the record times and the dated log names, the file system takes
// the result file; tests pass their own.
class DatecsRealJobProcessorAdapter final : public IRealJobProcessor {
public:
    DatecsRealJobProcessorAdapter() = default;
    explicit DatecsRealJobProcessorAdapter(const Clock& clock) : clock_(&clock) {}
    DatecsRealJobProcessorAdapter(const Clock& clock, AtomicFileSystem& files) : clock_(&clock), files_(&files) {}
    RealJobResult process(const RealJobRequest& request) override;

private:
    const Clock* clock_ = nullptr;       // systemClock() when null
    AtomicFileSystem* files_ = nullptr;  // systemAtomicFileSystem() when null
};

// The process-wide adapter, made on first use (thread-safe).
IRealJobProcessor& sharedRealJobProcessor();

// What the graphical application installs in its bridge.
class DefaultRealJobProcessor final : public IRealJobProcessor {
public:
    RealJobResult process(const RealJobRequest& request) override;
};

// What the headless runner installs in its bridge.
class DefaultBridgeJobProcessor final : public IRealJobProcessor {
public:
    RealJobResult process(const RealJobRequest& request) override;
};

}  // namespace zlv::core
