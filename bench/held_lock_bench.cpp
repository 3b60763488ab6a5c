// Unlocked reads of 10,000 rows while another process holds the table's file lock (as the main program does while a
// user works on a table), against the same reads of a table on which nothing is held.
#include <sys/wait.h>
#include <unistd.h>

#include "bench/ratio.h"
#include "testkit/temp_dir.h"
#include "xbase/session.h"

namespace {

using bench::secondsOf;

constexpr int kRows = 10000;

// Two tables of the same rows: another process holds the file lock of "held" for as long as this lives.
class Tables {
 public:
  Tables() {
    xb::Session session(folder_.path());
    for (const char* name : {"held", "free"}) {
      xb::WorkArea& area = session.create(name, {{{"code", 'C', 10}, {"name", 'C', 30}, {"balance", 'N', 10, 2}}});
      for (int i = 0; i < kRows; ++i) {
        area.append({{"code", xb::str((i * 7919) % kRows, 10)}, {"name", "someone"}, {"balance", i / 100.0}});
      }
      session.createTag(area, {"code", "code"});
      session.close(name);
    }
    holdFileLock();
  }
  ~Tables() {
    ::close(stop_);
    int status = 0;
    ::waitpid(holder_, &status, 0);
  }

  const std::filesystem::path& folder() const { return folder_.path(); }

 private:
  void holdFileLock() {
    int ready[2], stop[2];
    if (::pipe(ready) != 0 || ::pipe(stop) != 0) throw std::runtime_error("pipe");
    holder_ = ::fork();
    if (holder_ == 0) {
      ::close(ready[0]);
      ::close(stop[1]);
      xb::Session other(folder_.path());
      const bool locked = other.use("held").lockFile();
      char done = locked ? '1' : '0';
      if (::write(ready[1], &done, 1) != 1) ::_exit(1);
      while (::read(stop[0], &done, 1) > 0) {
      }
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(stop[0]);
    stop_ = stop[1];
    char locked = '0';
    if (::read(ready[0], &locked, 1) != 1 || locked != '1') throw std::runtime_error("no file lock");
    ::close(ready[0]);
  }

  testkit::TempDir folder_;
  pid_t holder_ = -1;
  int stop_ = -1;
};

Tables& tables() {
  static Tables made;
  return made;
}

// Each reading of the table held and of the table free, with an area on each that has already made the one wait
// that a lock kept longer than a writer's costs it.
void compareReads(benchmark::State& state, const std::function<void(xb::WorkArea&)>& reading) {
  xb::Session session(tables().folder());
  xb::WorkArea& held = session.use("held");
  xb::WorkArea& free = session.use("free");
  held.goTo(1);
  free.goTo(1);
  bench::compare(
      state, 2, [&] { return secondsOf([&] { reading(held); }); }, [&] { return secondsOf([&] { reading(free); }); });
}

void scan(xb::WorkArea& area) {
  area.setOrder("");
  for (area.goTop(); !area.eof(); area.skip()) benchmark::DoNotOptimize(area.row().record());
}

void ScanUnderAHeldFileLock(benchmark::State& state) { compareReads(state, scan); }
RATIO_BENCHMARK(ScanUnderAHeldFileLock, 10);

void GoToEveryRowUnderAHeldFileLock(benchmark::State& state) {
  compareReads(state, [](xb::WorkArea& area) {
    for (uint32_t recno = 1; recno <= kRows; ++recno) {
      area.goTo(recno);
      benchmark::DoNotOptimize(area.row().record());
    }
  });
}
RATIO_BENCHMARK(GoToEveryRowUnderAHeldFileLock, 10);

void TagWalkUnderAHeldFileLock(benchmark::State& state) {
  compareReads(state, [](xb::WorkArea& area) {
    area.setOrder("code");
    for (area.goTop(); !area.eof(); area.skip()) benchmark::DoNotOptimize(area.row().record());
  });
}
RATIO_BENCHMARK(TagWalkUnderAHeldFileLock, 10);

}  // namespace
