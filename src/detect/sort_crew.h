// A fixed crew of threads that a sort keeps for its whole run: the calling
// thread hands it a job in numbered parts and waits until every part is done.
// Starting threads once per sort, not once per step, keeps the many short
// steps of a sort cheap.
#ifndef VDX_DETECT_SORT_CREW_H_
#define VDX_DETECT_SORT_CREW_H_

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace vdx {

class SortCrew {
 public:
  // The calling thread and up to `threads` - 1 helpers; helpers that cannot
  // be started leave their share to the others.
  explicit SortCrew(unsigned threads);
  ~SortCrew();
  SortCrew(const SortCrew&) = delete;
  SortCrew& operator=(const SortCrew&) = delete;

  // Threads that take parts, the calling one included.
  unsigned Workers() const { return static_cast<unsigned>(helpers_.size()) + 1; }

  // Calls job(part, worker) once for every part in [0, parts), the parts
  // shared out among the workers as they become free; `worker` (below
  // Workers()) tells which thread runs the part, so that it can use its own
  // scratch room. Returns when every part is done.
  using Job = std::function<void(unsigned part, unsigned worker)>;
  void Run(unsigned parts, const Job& job);

 private:
  void TakeParts(unsigned worker);
  void Serve(unsigned worker);

  std::vector<std::thread> helpers_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable finished_;
  std::uint64_t generation_ = 0;  // counts the jobs handed out
  unsigned calls_ = 0;            // helpers the current job still calls for
  unsigned busy_ = 0;             // helpers called and still on the current job
  bool stopping_ = false;
  const Job* job_ = nullptr;
  unsigned parts_ = 0;
  std::atomic<unsigned> nextPart_{0};
};

}  // namespace vdx

#endif  // VDX_DETECT_SORT_CREW_H_
