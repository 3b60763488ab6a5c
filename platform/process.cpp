#include "platform/process.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/descriptor.h"
#include "platform/text.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// The functions down to spawn() run between fork and exec, where nothing may allocate or throw.

[[noreturn]] void failInChild(int errorPipe) {
  const int error = errno;
  [[maybe_unused]] const ssize_t written = ::write(errorPipe, &error, sizeof error);
  ::_exit(127);
}

bool redirect(int stream, const fs::path& file) {
  if (file.empty()) return true;
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0666);
  return fd >= 0 && ::dup2(fd, stream) >= 0;
}

[[noreturn]] void becomeProgram(char* const* argv, char* const* environment, const ProcessOptions& options,
                                int errorPipe) {
  if (options.endWithParent) ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (redirect(STDOUT_FILENO, options.outputFile) && redirect(STDERR_FILENO, options.errorFile) &&
      (options.workingFolder.empty() || ::chdir(options.workingFolder.c_str()) == 0)) {
    ::close_range(STDERR_FILENO + 1, ~0U, CLOSE_RANGE_CLOEXEC);
    ::execvpe(argv[0], argv, environment);
  }
  failInChild(errorPipe);
}

// Goes on in a grandchild, which the system adopts and which therefore leaves us no zombie.
void detachFromParent(int errorPipe) {
  const pid_t grandchild = ::fork();
  if (grandchild < 0) failInChild(errorPipe);
  if (grandchild > 0) ::_exit(0);
  ::setsid();
}

// Our environment without the withheld variables and with the caller's changes, as "NAME=value" texts. Made before
// the fork: the child may not allocate.
std::vector<std::string> childEnvironment(const ProcessOptions& options) {
  std::vector<std::string> variables;
  for (char** entry = ::environ; *entry != nullptr; ++entry) {
    const std::string_view variable = *entry;
    const std::string_view name = variable.substr(0, variable.find('='));
    const bool withheld = std::ranges::find(kWithheldVariables, name) != std::ranges::end(kWithheldVariables);
    const bool changed = std::ranges::find(options.environment, name, [](const auto& change) {
                           return change.first;
                         }) != options.environment.end();
    if (!withheld && !changed) variables.emplace_back(variable);
  }
  for (const auto& [name, value] : options.environment) {
    if (value) variables.push_back(name + "=" + *value);
  }
  return variables;
}

std::vector<char*> pointersTo(const std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (const std::string& text : texts) pointers.push_back(const_cast<char*>(text.c_str()));
  pointers.push_back(nullptr);
  return pointers;
}

pid_t spawn(const std::vector<std::string>& argv, const ProcessOptions& options, bool detached) {
  const std::string failure = "cannot start " + argv.at(0);
  std::vector<char*> arguments = pointersTo(argv);
  const std::vector<std::string> variables = childEnvironment(options);
  std::vector<char*> environment = pointersTo(variables);

  // A successful exec closes the pipe; a failure sends its errno through it.
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) throwSystemError(failure);
  const Descriptor reader(ends[0]);
  Descriptor writer(ends[1]);
  const pid_t child = ::fork();
  if (child < 0) throwSystemError(failure);
  if (child == 0) {
    if (detached) detachFromParent(writer.get());
    becomeProgram(arguments.data(), environment.data(), options, writer.get());
  }
  writer = Descriptor();

  int error = 0;
  const bool failed = TEMP_FAILURE_RETRY(::read(reader.get(), &error, sizeof error)) > 0;
  if (failed || detached) TEMP_FAILURE_RETRY(::waitpid(child, nullptr, 0));
  if (failed) throw std::system_error(error, std::generic_category(), failure);
  return child;
}

std::string imageKey(const fs::path& program) {
  std::string name = lower(program.filename().native());
  if (name.ends_with(".exe")) name.resize(name.size() - 4);
  return name;
}

fs::path linkTarget(const fs::path& link) {
  std::error_code ignored;
  return fs::read_symlink(link, ignored);
}

// The name a process was started by, which differs from its executable's when that was a link or has been replaced.
fs::path startedAs(const fs::path& processFolder) {
  std::ifstream commandLine(processFolder / "cmdline");
  std::string first;
  std::getline(commandLine, first, '\0');
  return first;
}

}  // namespace

Process::Process(const std::vector<std::string>& argv, const ProcessOptions& options)
    : id_(spawn(argv, options, false)) {}

Process::~Process() {
  if (running()) terminateProcess(id_);
  wait();
}

bool Process::running() {
  collectExitCode(WNOHANG);
  return !exitCode_;
}

int Process::wait() {
  collectExitCode(0);
  return *exitCode_;
}

void Process::collectExitCode(int waitFlags) {
  if (exitCode_) return;
  int status = 0;
  const auto ended = TEMP_FAILURE_RETRY(::waitpid(id_, &status, waitFlags));
  if (ended < 0) exitCode_ = -1;
  if (ended > 0) exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int runProgram(const std::vector<std::string>& argv, const ProcessOptions& options) {
  return Process(argv, options).wait();
}

void startProgram(const std::vector<std::string>& argv, const fs::path& workingFolder) {
  spawn(argv, {.workingFolder = workingFolder}, true);
}

void startProgram(const std::vector<std::string>& argv, const ProcessOptions& options) { spawn(argv, options, true); }

std::vector<RunningProcess> findProcesses(std::string_view imageName) {
  const std::string wanted = imageKey(imageName);
  std::vector<RunningProcess> found;
  if (wanted.empty()) return found;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const int id = std::atoi(entry.path().filename().c_str());
    if (id <= 0) continue;
    const fs::path executable = linkTarget(entry.path() / "exe");
    if (imageKey(executable) == wanted || imageKey(startedAs(entry.path())) == wanted) {
      found.push_back({id, executable, linkTarget(entry.path() / "cwd")});
    }
  }
  return found;
}

std::optional<uint64_t> processStartTime(int id) {
  if (id <= 0) return std::nullopt;
  std::ifstream stat("/proc/" + std::to_string(id) + "/stat");
  std::string text;
  if (!std::getline(stat, text)) return std::nullopt;
  // The name in parentheses may hold blanks and parentheses: the fields after it are counted from its last ")".
  const size_t nameEnd = text.rfind(')');
  if (nameEnd == std::string::npos) return std::nullopt;
  std::istringstream fields(text.substr(nameEnd + 1));
  std::string field;
  for (int number = 3; number < 22 && fields >> field; ++number) {
  }
  uint64_t ticks = 0;
  if (!(fields >> ticks)) return std::nullopt;
  return ticks;
}

// To kill(), ids below 1 mean whole groups of processes.
bool terminateProcess(int id) { return id > 0 && ::kill(id, SIGKILL) == 0; }

fs::path currentExecutable() { return fs::read_symlink("/proc/self/exe"); }

void sleepFor(std::chrono::milliseconds duration) { std::this_thread::sleep_for(duration); }

}  // namespace platform
