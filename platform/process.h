// Starting, finding and ending programs. No shell is ever involved: argv[0] names the program (looked up in PATH when
// it holds no slash) and the other elements reach it unchanged. A program that cannot be started is thrown as
// std::system_error. Children inherit no open file but the three standard streams, and so no table lock, and the
// environment without the variables of kWithheldVariables.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

// What no child is given: the installation key, which a child that needs it reads from the key file.
inline constexpr const char* kWithheldVariables[] = {"QUORLEX_KEY"};

struct ProcessOptions {
  std::filesystem::path workingFolder;  // empty: ours
  std::filesystem::path outputFile;     // receives the standard output; empty: ours
  std::filesystem::path errorFile;      // receives the standard error; empty: ours
  bool endWithParent = false;           // killed when the thread that started it ends, even by a crash
  // Changes to the environment that the child inherits from us: a value sets the variable, none removes it.
  std::vector<std::pair<std::string, std::optional<std::string>>> environment;
};

// A running child. One that has not ended by the time of destruction is killed.
class Process {
 public:
  explicit Process(const std::vector<std::string>& argv, const ProcessOptions& options = {});
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
  ~Process();

  int id() const { return id_; }
  bool running();
  // Waits for the end and gives the exit code: 128 plus the signal's number when a signal ended the program.
  int wait();

 private:
  void collectExitCode(int waitFlags);

  int id_;
  std::optional<int> exitCode_;
};

// Runs a program to its end and gives its exit code.
int runProgram(const std::vector<std::string>& argv, const ProcessOptions& options = {});

// Starts a program that is not waited for and may outlive this one.
void startProgram(const std::vector<std::string>& argv, const std::filesystem::path& workingFolder = {});
void startProgram(const std::vector<std::string>& argv, const ProcessOptions& options);

struct RunningProcess {
  int id = 0;
  // These tell the processes of one installation from another's; empty where we have no right to know.
  std::filesystem::path executable;
  std::filesystem::path workingFolder;
};

// The processes that run a program of this file name; letter case and an ".exe" ending make no difference.
std::vector<RunningProcess> findProcesses(std::string_view imageName);

// When the process started, in clock ticks since the machine started: with its id, it tells one process from a later
// one that got the same id. Nothing when there is no such process.
std::optional<uint64_t> processStartTime(int id);

// Ends a process at once; false when there is none with that id or it is not ours to end.
bool terminateProcess(int id);

// The file this program was started from.
std::filesystem::path currentExecutable();

void sleepFor(std::chrono::milliseconds duration);

}  // namespace platform
