// The bridge's snapshot: what the owner configured and the running job's
// paths, each read as one copy.

#include <gtest/gtest.h>

#include "core/bridge/bridge_snapshot.h"

namespace zlv::app {
namespace {

namespace fs = std::filesystem;

TEST(BridgeSnapshot, GivesOneCopyOfTheConfigurationAndTheActiveJob) {
    BridgeSnapshot snapshot;
    EXPECT_EQ(snapshot.configured().settings.inputFolder, core::defaultAppSettings().inputFolder);
    EXPECT_EQ(snapshot.settingsRevision(), 0);

    core::AppSettings settings = core::defaultAppSettings();
    settings.inputFolder = "jobs";
    snapshot.updateSettings(settings, 7);
    snapshot.setJobStoreRoot("store");
    snapshot.setJobFolder("store/work/j1");
    snapshot.setActivePayload("store/work/j1/a.txt");
    fs::path active;
    const BridgeSnapshot::Configured c = snapshot.configured(active);
    EXPECT_EQ(c.settings.inputFolder, "jobs");
    EXPECT_EQ(c.jobStoreRoot, fs::path("store"));
    EXPECT_EQ(active, fs::path("store/work/j1/a.txt"));
    EXPECT_EQ(snapshot.settingsRevision(), 7);

    // The file is named while the job runs, the folder from its claim until
    // the job slot is given back: each is cleared on its own.
    snapshot.setActivePayload({});
    EXPECT_TRUE(snapshot.activeJob().payload.empty());
    EXPECT_EQ(snapshot.activeJob().folder, fs::path("store/work/j1"));
    EXPECT_EQ(snapshot.jobFolder(), fs::path("store/work/j1"));
    snapshot.setJobFolder({});
    EXPECT_TRUE(snapshot.activeJob().folder.empty());
}

}  // namespace
}  // namespace zlv::app
