// Builds the demo practice in a folder that is new or empty.
#include <ctime>
#include <iostream>

#include "platform/crypto.h"
#include "platform/files.h"
#include "testkit/demo_practice.h"

namespace {

xb::Date today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // The C library counts years from 1900 and months from 0, so 1 October 2026 arrives as 126, 9,
  // 1.
  return xb::Date::fromYmd(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

// Kept apart from the options because it is applied in main only after all arguments are read, so
// --key may come before or after the values it encrypts.
std::string key;

bool readOption(std::string_view name, const std::string& value, testkit::DemoOptions& options) {
  if (name == "--key") {
    key = value;
  } else if (name == "--url") {
    options.cloudUrl = value;
  } else if (name == "--token") {
    options.cloudToken = value;
  } else if (name == "--system-account") {
    options.systemAccount = value;
  } else if (name == "--system-key") {
    // The argument is a path; the option holds the file's contents.
    options.systemKey = platform::readFile(value);
  } else if (name == "--patients") {
    options.patients = std::atoi(value.c_str());
  } else {
    return false;
  }
  // Text that is not a number becomes 0 in atoi, so it is refused here like a zero or negative
  // count.
  return options.patients > 0;
}

}  // namespace

int main(int argc, char** argv) try {
  testkit::DemoOptions options{.today = today()};
  // Program name, folder and name-value pairs make an even count: FOLDER --patients 50 gives 4. An
  // odd count stops before argv[1] is read, and i + 1 stays in range below.
  bool understood = argc % 2 == 0 && argv[1][0] != '-';
  for (int i = 2; understood && i < argc; i += 2) understood = readOption(argv[i], argv[i + 1], options);
  if (!understood) {
    std::cerr << "usage: demo_practice FOLDER [--url CLOUD_URL] [--token CLOUD_TOKEN] [--key INSTALLATION_KEY]"
                 " [--patients COUNT] [--system-account NAME --system-key PEM_FILE]\n";
    return 2;
  }
  const std::filesystem::path folder = argv[1];
  std::filesystem::create_directories(folder);
  if (!std::filesystem::is_empty(folder)) throw std::runtime_error(folder.string() + " is not empty");
  // With the installation's key the cloud settings are stored as the practice stores them: encrypted, each behind
  // its name.
  if (!key.empty()) {
    const platform::AesCipher cipher(key);
    options.cloudUrl = cipher.encrypt("AppURL" + options.cloudUrl);
    options.cloudToken = cipher.encrypt("AppToken" + options.cloudToken);
    // Encrypted without a name in front, and left empty if not given, whereas an empty URL or
    // token is still encrypted as its bare name.
    if (!options.systemKey.empty()) options.systemKey = cipher.encrypt(options.systemKey);
  }
  testkit::buildDemoPractice(folder, options);
  std::cout << "Demo practice with " << options.patients << " patients at two locations in " << folder.string() << '\n';
} catch (const std::exception& error) {
  std::cerr << "demo_practice: " << error.what() << '\n';
  return 1;
}
