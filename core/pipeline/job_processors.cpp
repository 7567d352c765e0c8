/*
 * Leads every processor to the same pipeline: the two default processors forward to one shared
 * adapter, which builds a new environment for each request and converts the run into a result.
 */
#include "core/pipeline/job_processors.h"

#include "core/pipeline/real_job_pipeline.h"

namespace zlv::core {

RealJobResult DatecsRealJobProcessorAdapter::process(const RealJobRequest& request) {
    RealJobEnvironment environment;
    environment.clock = clock_;
    environment.files = files_;
    const RealJobRun run = runRealJobPipeline(request, environment);
    return realJobResultFromRun(run);
}

IRealJobProcessor& sharedRealJobProcessor() {
    // Built with the default constructor, so both pointers stay null; the returned reference
    // remains valid until program exit.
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
