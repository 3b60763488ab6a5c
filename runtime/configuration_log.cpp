// The text log of the configuration object.
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "platform/text.h"
#include "runtime/configuration.h"
#include "runtime/context_core.h"
#include "runtime/text.h"

namespace runtime {
namespace {

// A text under 60 bytes is filled with blanks to 80 before its time stamp, so that the stamps of
// short lines stand in one column. A text of 59 bytes is stamped after byte 80, one of 60 right
// after its own end.
constexpr size_t kPaddedBelow = 60;
constexpr size_t kPaddedWidth = 80;
constexpr int kKeepWorkingFileFrom = 5;  // debug levels that keep the working file

std::string twoDigits(int number) { return xpadzero(number, 2); }

// Copies the working file beside the final one and renames it over it, so that the final file is never missing.
void publish(const std::filesystem::path& working, const std::filesystem::path& final) {
  // The temporary file stands in the final file's folder, so the rename swaps the name in one
  // step. A failed copy throws before the final file is touched.
  std::filesystem::path temporary = final;
  temporary += ".tmp";
  std::filesystem::copy_file(working, temporary, std::filesystem::copy_options::overwrite_existing);
  std::error_code renamed;
  std::filesystem::rename(temporary, final, renamed);
  if (renamed) {
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    throw std::filesystem::filesystem_error("cannot replace the log", temporary, final, renamed);
  }
}

}  // namespace

// Change the open file through here: `logfile` and the context's `nquorlexlog_` are plain copies
// of the handle that `file_` owns and would otherwise go stale.
void clsQuorlex::setLog(platform::Descriptor file) {
  file_ = std::move(file);
  logfile = file_.get();
  ctx_->nquorlexlog_ = logfile;
}

// Without a name, two are built: for location `A` and user `BOB` at 09:05:07, the working file
// `User\Quorlex_log_A_BOB_090507.txt` and the final `User\Quorlex_log_A_BOB.txt`. A given name
// serves as both, and LogClose then has nothing to copy.
void clsQuorlex::LogCreate(const std::string& fileName) {
  if (fileName.empty()) {
    const xb::DateTime::Hms time = ctx_->clock.now().hms();
    const std::string stem = "User\\Quorlex_log_" + std::string(platform::trimLeft(ctx_->slocation_ + "_")) +
                             std::string(platform::trim(ctx_->userid_));
    logfilename0 = stem + ".txt";
    logfilename = stem + "_" + twoDigits(time.hour) + twoDigits(time.minute) + twoDigits(time.second) + ".txt";
  } else {
    logfilename = logfilename0 = fileName;
  }
  const std::string path = ctx_->path(logfilename).string();
  setLog(platform::Descriptor(::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666)));
  if (!file_) ctx_->notifier.show("Failed to open Log File='" + logfilename + "' LogFile=-1");
}

// Adds after the present end of the working file. Without O_CREAT a missing file leaves the log
// closed, and LogMsg then writes nothing.
void clsQuorlex::LogOpen() {
  const std::string path = ctx_->path(logfilename).string();
  platform::Descriptor file(::open(path.c_str(), O_RDWR | O_CLOEXEC));
  if (file) ::lseek(file.get(), 0, SEEK_END);
  setLog(std::move(file));
}

bool clsQuorlex::LogClose() {
  if (!file_) return false;
  setLog(platform::Descriptor());
  const std::filesystem::path working = ctx_->path(logfilename);
  const std::filesystem::path final = ctx_->path(logfilename0);
  bool closed = true;
  if (working != final) {
    try {
      publish(working, final);
      if (debuglevel < kKeepWorkingFileFrom) std::filesystem::remove(working);
    } catch (const std::filesystem::filesystem_error& error) {
      // The working file stays, with everything written to it.
      ctx_->notifier.show("Failed to copy the log '" + logfilename + "' to '" + logfilename0 + "': " + error.what());
      closed = false;
    }
  }
  if (debugshow) ctx_->notifier.show(final.string(), logfilename0);
  return closed;
}

bool clsQuorlex::LogDebug(int level, std::string_view procedure, std::string_view label, int count,
                          std::span<const DebugParam> values) {
  if (level > debuglevel) return false;
  const std::string name = xb::upper(platform::trim(procedure));
  // The name is sought anywhere in `debugproc`, so `SAVE` is also found in `SAVEALL`; an empty
  // name would match everything, hence the first test. The result tells that the level was low
  // enough, not that a line was written.
  if (!name.empty() && debugproc.find(name) != std::string::npos) {
    LogMsg(vDebugMsgCreate(label, count, values), level);
  }
  return true;
}

// An empty text gives a bare line end without a stamp. The sync after a complete write puts the
// line on the disk before the program goes on.
void clsQuorlex::LogMsg(const std::string& text, int level) {
  if (level > debuglevel || !file_) return;
  std::string line = text;
  if (!line.empty()) {
    if (line.size() < kPaddedBelow) line.resize(kPaddedWidth, ' ');
    const xb::DateTime now = ctx_->clock.now();
    const xb::DateTime::Hms time = now.hms();
    line += " [" + xb::dtoc(now.date(), ctx_->session.settings().dates) + "-" + twoDigits(time.hour) + ":" +
            twoDigits(time.minute) + ":" + twoDigits(time.second) + "]";
  }
  line += "\r\n";
  // A line that cannot be written is lost; the program goes on.
  if (::write(file_.get(), line.data(), line.size()) == static_cast<ssize_t>(line.size())) ::fdatasync(file_.get());
}

void clsQuorlex::LogScreenMsg(const std::string& text, int level) {
  if (level <= debuglevel) ctx_->notifier.show(text);
}

}  // namespace runtime
