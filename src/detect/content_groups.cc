#include "detect/content_groups.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <numeric>
#include <thread>
#include <unordered_map>

#include "catalog/drive_table.h"
#include "catalog/record_pool.h"
#include "core/messages.h"
#include "core/progress_meter.h"
#include "core/run_state.h"
#include "detect/content_classes.h"
#include "platform/platform.h"

namespace vdx {

namespace {

ContentReport* g_report = nullptr;

constexpr unsigned kMaxWorkers = 16;
constexpr int kMaxOpenFiles = 256;
// A job gathers whole size classes until it holds this many files.
constexpr std::size_t kJobFiles = 256;
// Files located and not yet replayed, across all jobs (a single larger size
// class still goes as one job).
constexpr std::size_t kWindowFiles = 8192;
// How long the main thread waits for a job before it looks at the keyboard.
constexpr auto kPollInterval = std::chrono::milliseconds(20);

void AppendToList(std::uint32_t position) { Catalogue.DupIndex[Catalogue.DupCount++] = position; }

std::uint64_t SizeAt(std::uint32_t position) {
  const std::uint64_t size = TableFile(position).found.size;  // packed: copy, never bind
  return size;
}

std::int64_t ClustersAt(std::uint32_t position) {
  const std::uint64_t cluster = DiskStats.ClusterBytes;
  return static_cast<std::int64_t>((SizeAt(position) + cluster - 1) / cluster);
}

struct SizeClass {
  std::uint32_t start = 0;
  std::vector<DosFileLocation> files;
  std::vector<std::int32_t> classOf;
  std::int64_t clustersThrough = 0;  // progress once the class is replayed
};

struct Job {
  std::vector<SizeClass> classes;
  std::size_t files = 0;
  bool done = false;
};

// Reading threads and their queue. The main thread owns the jobs' order;
// workers only fill in classOf and set done.
class Readers {
 public:
  explicit Readers(unsigned count) {
    // A thread holds at most openFiles files of its own job, or one while it
    // reads for another job's large size class.
    limits_.openFiles = std::max(1, kMaxOpenFiles / static_cast<int>(count) - 1);
    limits_.spread = [this](std::size_t chunks, const std::function<void(std::size_t)>& body) {
      RunSpread(chunks, body);
    };
    for (unsigned i = 0; i < count; ++i) threads_.emplace_back([this] { Work(); });
  }
  ~Readers() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
      quit_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
  }

  void Submit(Job* job) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      queue_.push_back(job);
    }
    wake_.notify_one();
  }

  // Waits at most one poll interval for the job; true when it is done.
  bool WaitFor(Job* job) {
    std::unique_lock<std::mutex> lock(mutex_);
    return finished_.wait_for(lock, kPollInterval, [job] { return job->done; });
  }

 private:
  // The chunks of one large size class's first round, shared out among
  // the threads that are free.
  struct Spread {
    std::size_t count = 0;
    const std::function<void(std::size_t)>* body = nullptr;
    std::atomic<std::size_t> next = 0;
    std::size_t done = 0;  // under mutex_
  };

  // Runs body(0 .. chunks - 1) on this thread and on any worker that is
  // free, and returns when all have run.
  void RunSpread(std::size_t chunks, const std::function<void(std::size_t)>& body) {
    auto spread = std::make_shared<Spread>();
    spread->count = chunks;
    spread->body = &body;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      spreads_.push_back(spread);
    }
    wake_.notify_all();
    Drain(*spread);
    std::unique_lock<std::mutex> lock(mutex_);
    spreadDone_.wait(lock, [&spread] { return spread->done == spread->count; });
  }

  // Runs chunks of `spread` until none is left to hand out.
  void Drain(Spread& spread) {
    for (;;) {
      const std::size_t chunk = spread.next.fetch_add(1);
      if (chunk >= spread.count) {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto it = std::find_if(spreads_.begin(), spreads_.end(),
                                     [&spread](const auto& s) { return s.get() == &spread; });
        if (it != spreads_.end()) spreads_.erase(it);
        return;
      }
      (*spread.body)(chunk);
      std::lock_guard<std::mutex> lock(mutex_);
      if (++spread.done == spread.count) spreadDone_.notify_all();
    }
  }

  void Work() {
    for (;;) {
      Job* job = nullptr;
      std::shared_ptr<Spread> spread;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [this] { return quit_ || !spreads_.empty() || !queue_.empty(); });
        if (quit_) return;
        if (!spreads_.empty()) {
          spread = spreads_.front();
        } else {
          job = queue_.front();
          queue_.pop_front();
        }
      }
      if (spread) {
        Drain(*spread);
        continue;
      }
      for (SizeClass& sizeClass : job->classes) {
        if (!ClassifyContents(sizeClass.files, limits_, stop_, sizeClass.classOf)) break;
        std::vector<DosFileLocation>().swap(sizeClass.files);
      }
      {
        std::lock_guard<std::mutex> lock(mutex_);
        job->done = true;
      }
      finished_.notify_all();
    }
  }

  ClassifyLimits limits_;
  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable finished_;
  std::condition_variable spreadDone_;
  std::deque<Job*> queue_;
  std::deque<std::shared_ptr<Spread>> spreads_;
  std::atomic<bool> stop_ = false;
  bool quit_ = false;
};

unsigned WorkerCount() {
  const unsigned cores = std::thread::hardware_concurrency();
  return std::clamp(cores, 1u, kMaxWorkers);
}

class ContentPass {
 public:
  void Run() {
    n_ = Catalogue.FileCount;
    while (!RunState.AbortRequested) {
      Fill();
      if (inFlight_.empty()) break;
      Job* head = inFlight_.front().get();
      while (!readers_->WaitFor(head)) {
        ProgressUpdate();
        if (RunState.AbortRequested) return;
      }
      for (const SizeClass& sizeClass : head->classes) {
        ReplayLeaderLoop(sizeClass.start, sizeClass.classOf);
        Progress.ProgressDone = sizeClass.clustersThrough;
        ProgressUpdate();
        if (RunState.AbortRequested) return;
      }
      window_ -= head->files;
      inFlight_.pop_front();
    }
    if (!RunState.AbortRequested) {
      Progress.ProgressDone = Progress.ProgressTotal;
      ProgressUpdate();
    }
  }

  ~ContentPass() {
    readers_.reset();  // stops and joins the workers before the jobs go
  }

 private:
  // Locates and submits jobs until the window is full or the table is cut.
  void Fill() {
    while (scan_ + 1 < n_ && window_ < kWindowFiles) {
      auto job = std::make_unique<Job>();
      while (scan_ + 1 < n_ && job->files < kJobFiles) {
        const std::uint32_t start = scan_;
        const std::uint64_t size = SizeAt(start);
        clusters_ += ClustersAt(start);
        ++scan_;
        while (scan_ < n_ && SizeAt(scan_) == size) {
          clusters_ += ClustersAt(scan_);
          ++scan_;
        }
        if (scan_ - start < 2) continue;
        SizeClass sizeClass;
        sizeClass.start = start;
        sizeClass.clustersThrough = clusters_;
        sizeClass.files.resize(scan_ - start);
        for (std::uint32_t p = start; p < scan_; ++p) {
          const FileRecord& file = TableFile(p);
          DosLocateInDirectory(Directory(file.dir), file.found.name, sizeClass.files[p - start]);
        }
        job->files += sizeClass.files.size();
        job->classes.push_back(std::move(sizeClass));
      }
      if (job->classes.empty()) break;
      if (!readers_) readers_ = std::make_unique<Readers>(WorkerCount());
      window_ += job->files;
      readers_->Submit(job.get());
      inFlight_.push_back(std::move(job));
    }
  }

  // The directories of the candidates, each located once in the pass.
  const DosDirLocation& Directory(RecordRef dir) {
    auto [it, inserted] = dirs_.try_emplace(dir);
    if (inserted) DosLocateDirectory(BuildDirPath(dir), it->second);
    return it->second;
  }

  std::unordered_map<RecordRef, DosDirLocation> dirs_;
  std::uint32_t n_ = 0;
  std::uint32_t scan_ = 0;
  std::int64_t clusters_ = 0;
  std::size_t window_ = 0;
  std::deque<std::unique_ptr<Job>> inFlight_;
  std::unique_ptr<Readers> readers_;
};

}  // namespace

void SetContentReport(ContentReport* report) { g_report = report; }

void ReplayLeaderLoop(std::uint32_t start, const std::vector<std::int32_t>& classOf) {
  const auto k = static_cast<std::uint32_t>(classOf.size());
  // at[p]: the file (by its first offset) now at start + p; where[f]: its offset now.
  std::vector<std::uint32_t> at(k);
  std::iota(at.begin(), at.end(), 0u);
  std::vector<std::uint32_t> where = at;

  // The members of each class, by class number.
  std::int32_t classes = 0;
  for (const std::int32_t c : classOf) classes = std::max(classes, c + 1);
  std::vector<std::uint32_t> firstMember(static_cast<std::size_t>(classes) + 1, 0);
  for (const std::int32_t c : classOf) {
    if (c >= 0) ++firstMember[static_cast<std::size_t>(c) + 1];
  }
  std::partial_sum(firstMember.begin(), firstMember.end(), firstMember.begin());
  std::vector<std::uint32_t> members(firstMember.back());
  {
    std::vector<std::uint32_t> fill(firstMember.begin(), firstMember.end() - 1);
    for (std::uint32_t f = 0; f < k; ++f) {
      if (classOf[f] >= 0) members[fill[static_cast<std::size_t>(classOf[f])]++] = f;
    }
  }

  std::vector<std::uint32_t> others;
  for (std::uint32_t p = 0; p < k; ++p) {
    const std::uint32_t leaderFile = at[p];
    const std::int32_t c = classOf[leaderFile];
    if (c < 0 || TableFile(start + p).group != 0) continue;
    const auto cls = static_cast<std::size_t>(c);
    if (firstMember[cls + 1] - firstMember[cls] < 2) continue;
    others.clear();
    for (std::uint32_t m = firstMember[cls]; m < firstMember[cls + 1]; ++m) {
      if (members[m] != leaderFile) others.push_back(members[m]);
    }
    std::sort(others.begin(), others.end(),
              [&where](std::uint32_t a, std::uint32_t b) { return where[a] < where[b]; });

    AppendToList(start + p);
    ++Catalogue.GroupCount;
    TableFile(start + p).group = Catalogue.GroupCount;
    if (g_report != nullptr) g_report->Comparing(BuildDirPath(TableFile(start + p).dir));
    std::uint32_t gather = p + 1;
    for (const std::uint32_t file : others) {
      const std::uint32_t j = where[file];
      TableFile(start + j).group = Catalogue.GroupCount;
      if (j > gather && TableFile(start + gather).group == 0) {
        std::swap(Catalogue.FileTable[start + gather], Catalogue.FileTable[start + j]);
        const std::uint32_t moved = at[gather];
        at[gather] = file;
        where[file] = gather;
        at[j] = moved;
        where[moved] = j;
        AppendToList(start + gather);
        ++gather;
      } else {
        AppendToList(start + j);
      }
      ReportDupCount();
    }
  }
}

void FindContentGroups() {
  Catalogue.DupCount = 0;
  ScanSettings.ListMode = kModeAlias;
  if (Catalogue.FileTable == nullptr) return;
  ShowMessage("Identifying duplicates by file contents");
  ProgressBegin();

  const std::uint32_t n = Catalogue.FileCount;
  Progress.ProgressTotal = 0;
  for (std::uint32_t k = 0; k < n; ++k) {
    FileRecord& file = TableFile(k);
    file.group = 0;
    file.flags &= static_cast<std::uint16_t>(~kTagBit);
    Progress.ProgressTotal += ClustersAt(k);
  }
  Catalogue.TagCount = 0;
  Catalogue.GroupCount = 0;
  ProgressUpdate();
  if (!RunState.AbortRequested) ContentPass().Run();
  ProgressHide();
}

}  // namespace vdx
