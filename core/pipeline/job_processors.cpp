#include "core/pipeline/job_processors.h"

#include "core/pipeline/real_job_pipeline.h"

namespace zlv::core {

RealJobResult DatecsRealJobProcessorAdapter::process(const RealJobRequest& request) {
    const RealJobRun run = runRealJobPipeline(request, clock_ ? *clock_ : systemClock());
    return realJobResultFromRun(run);
}

IRealJobProcessor& sharedRealJobProcessor() {
    static DatecsRealJobProcessorAdapter adapter;
    return adapter;
}

RealJobResult DefaultRealJobProcessor::process(const RealJobRequest& request) {
    return sharedRealJobProcessor().process(request);
}

RealJobResult DefaultBridgeJobProcessor::process(const RealJobRequest& request) {
    return sharedRealJobProcessor().process(request);
}

}  // namespace zlv::core
