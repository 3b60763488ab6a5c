// The transfer server of the demo: a real SFTP server whose accounts are those of the demo practice's locations, with
// the supplier master files and the stock-availability list made from the header maps.
#include <csignal>
#include <iostream>

#include "link/sftp_settings.h"
#include "platform/files.h"
#include "platform/process.h"
#include "runtime/context.h"
#include "runtime/encryption.h"
#include "runtime/records.h"
#include "runtime/tables.h"
#include "testkit/sftp_server.h"
#include "testkit/supplier_files.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kUsage = R"(usage: demo_transfer FOLDER PRACTICE INSTALLATION_KEY
Serves SFTP on a free port of 127.0.0.1 until SIGTERM or SIGINT, to every location of the practice, whose connector
settings get a key pair for it and whose master-file list gets the sixteen files. Then
  FOLDER/sftp.env  the settings that the connector needs, as lines of NAME=VALUE; appears when the server is ready
)";

// The handlers only set this flag, since very little else may be done inside a signal handler. The
// wait loop in main looks at it about every 50 milliseconds, and all clean-up happens there.
volatile std::sig_atomic_t stopped = 0;

// Every location gets a login, and the files it is to fetch.
void openAccounts(const testkit::SftpServer& server, const fs::path& practice, const std::string& key) {
  runtime::SystemClock clock;
  runtime::Context ctx(fs::absolute(practice), clock);
  ctx.session.settings().searchPath = {"Data"};
  ctx.installation().key = key;
  // The locations are gathered before any of them is handled, so the walk over "de" is finished
  // when the loop below opens other tables in the same session.
  std::vector<std::string> locations;
  runtime::vopendb(ctx, "DE");
  xb::WorkArea& defaults = ctx.session.area("de");
  for (defaults.goTop(); !defaults.eof(); defaults.skip()) locations.push_back(defaults.text("location"));
  for (const std::string& location : locations) {
    xb::WorkArea& settings = links::OpenSFTPTable(ctx, location);
    // The login takes the user name already in the location's settings row. What addAccount
    // returns goes back into that row through the encryption call, not as plain text.
    const std::string pem = server.addAccount(settings.trimmed("username"));
    links::updateSftpRow(ctx, {{"prikey", runtime::TessorEncryptString(ctx, pem)}, {"status", "ACTIVE"}});
    xb::WorkArea& files = runtime::selectTable(ctx, "vSupMaster", "vsupmaster");
    // Each location gets rows of its own, so two locations and sixteen names make 32 rows.
    for (const std::string& name : testkit::supplierFileNames()) {
      files.append({{"location", location}, {"filename", name}});
      files.unlock();
    }
  }
  ctx.session.closeAll();
}

void putFiles(const testkit::SftpServer& server) {
  // Only the first two folders get files below; the others are created empty.
  for (const char* folder : {"masterdata", "availability", "status", "config", "images", "live", "order"}) {
    fs::create_directories(server.home() / folder);
  }
  // Flips after each file: the first name is written with false, the second with true, the third
  // with false again.
  bool utf8 = false;
  for (const std::string& name : testkit::supplierFileNames()) {
    const fs::path folder = server.home() / (name == "supplier_stock_availability.csv" ? "availability" : "masterdata");
    platform::writeFile(folder / name, testkit::supplierFile(name, {.rows = 300, .utf8 = utf8}));
    utf8 = !utf8;  // every other file in UTF-8, the rest in Windows-1252
  }
}

}  // namespace

int main(int argc, char** argv) try {
  if (argc != 4) {
    std::cerr << kUsage;
    return 2;
  }
  const fs::path folder = argv[1];
  fs::create_directories(folder);
  // Lives until main returns, so the server stays up during the whole wait below.
  const testkit::SftpServer server;
  // The files are in place before the first login exists, so no client can log in and find the
  // folders empty.
  putFiles(server);
  openAccounts(server, argv[2], argv[3]);
  const platform::SftpSettings settings = server.settings();
  const fs::path ready = folder / "sftp.env";
  // Written under another name and then renamed within the same folder, so a program waiting for
  // sftp.env never reads a half-written one.
  platform::writeFile(folder / "sftp.env.new", "QUORLEX_SFTP_HOST=" + settings.host +
                                                   "\nQUORLEX_SFTP_PORT=" + std::to_string(settings.port) +
                                                   "\nQUORLEX_SFTP_HOST_KEY=" + settings.hostKey + "\n");
  fs::rename(folder / "sftp.env.new", ready);
  std::signal(SIGTERM, [](int) { stopped = 1; });
  std::signal(SIGINT, [](int) { stopped = 1; });
  while (!stopped) platform::sleepFor(std::chrono::milliseconds(50));
  // Goes while the server still runs, because its destructor comes later; a reader that finds the
  // file does not get the port of a server already gone.
  fs::remove(ready);
} catch (const std::exception& error) {
  std::cerr << "demo_transfer: " << error.what() << '\n';
  return 1;
}
