#include "tests/support/program_state_support.h"

#include <gtest/gtest.h>

#include "catalog/catalogue_edit.h"
#include "catalog/drive_table.h"
#include "catalog/record_pool.h"
#include "core/key_input.h"
#include "core/progress_meter.h"
#include "core/run_state.h"
#include "core/tone.h"
#include "detect/compare_files.h"
#include "platform/dos/drives.h"
#include "platform/host/host_files.h"
#include "platform/host/memory.h"
#include "shell/list_window.h"

namespace vdx {

void ResetProgramState() {
  DosUnmapDrives();
  MemSetLimit(0);
  SetHostFiles(nullptr);
  ResetTone();
  ResetProgramRecords();
}

void ResetProgramRecords() {
  RunState = RunStateRecord{};
  ScanSettings = ScanSettingsRecord{};
  ClearKeyScript();
  KeyTiming = KeyTimingRecord{};
  ResetToneState();
  ResetProgress();
  ResetDriveTable();
  CompareStatus = kCompareRan;
  ListView = ListViewRecord{};
  // A catalogue left by an earlier test would count against a later one's
  // memory limit.
  FreeFileTables();
  MemFree(RecordPool.base);
  RecordPool = RecordPoolRecord{};
  ClearFileStamps();
  Catalogue = CatalogueRecord{};
}

namespace {

class FreshState : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override { ResetProgramState(); }
  // No worker of the last test outlives the run.
  void OnTestProgramEnd(const ::testing::UnitTest&) override { DosUnmapDrives(); }
};

// Installed before main runs the tests; the listener list owns it.
const bool kInstalled = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new FreshState);
  return true;
}();

}  // namespace
}  // namespace vdx
