// A practice of two locations whose NTH account can log in on a test SFTP server.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>

#include "link/run_settings.h"
#include "link/sftp_settings.h"
#include "platform/files.h"
#include "runtime/encryption.h"
#include "runtime/installation.h"
#include "testkit/log_entries.h"
#include "testkit/practice_fixture.h"
#include "testkit/sftp_server.h"

namespace connector {

// Prepares the NTH end completely before a test body runs: run settings, key, server address, link
// row and account. STH gets no account here, so tests can use its records to show what a run for
// NTH leaves alone.
class LabExchange : public testkit::PracticeFixture {
 protected:
  explicit LabExchange(std::vector<std::string> tables)
      : PracticeFixture({.tables = withLinkTables(std::move(tables)), .locations = {"NTH", "STH"}}) {
    links::applyRunSettings(ctx);
    ctx.flocation_ = true;
    // Set before the private key is encrypted through this same ctx further down.
    ctx.installation().key = std::string(64, '7');
    ctx.installation().transferServer = server.settings();
    links::OpenSFTPTable(ctx, "NTH");
    // OpenSFTPTable comes first because this update needs an existing NTH row.
    practice.update(
        links::kSftpTable, {{"location", "NTH"}},
        {{"prikey", runtime::TessorEncryptString(ctx, server.addAccount("A1-B2-NTH"))}, {"status", "ACTIVE"}});
    session.closeAll();
  }

  // The location of a single-location practice gets an account too.
  void openBlankLocation() {
    ctx.flocation_ = false;
    links::OpenSFTPTable(ctx, "   ");
    // The row is found by its user name, which has no location suffix here: A1-B2 instead of
    // A1-B2-NTH.
    practice.update(links::kSftpTable, {{"username", "A1-B2"}},
                    {{"prikey", runtime::TessorEncryptString(ctx, server.addAccount("A1-B2"))}, {"status", "ACTIVE"}});
    session.closeAll();
  }

  // A file of the account, last changed at that moment.
  std::filesystem::path offer(const std::string& name, std::string_view contents,
                              std::chrono::system_clock::time_point changed = moment(0)) {
    const std::filesystem::path file = server.home() / name;
    std::filesystem::create_directories(file.parent_path());
    platform::writeFile(file, contents);
    // Follows the write, which would otherwise renew the time. Two offers without an explicit
    // moment share moment(0) and so look unchanged to a comparison of times.
    platform::setModificationTime(file, changed);
    return file;
  }

  // Whole seconds from a fixed moment.
  static std::chrono::system_clock::time_point moment(int seconds) {
    return std::chrono::system_clock::time_point(std::chrono::seconds(1'780'000'000 + seconds));
  }

  std::vector<std::string> log() const { return testkit::logEntries(practice); }
  std::vector<std::string> sftpLog() const { return testkit::logEntries(practice, "log\\SFTPDebugInfo.txt"); }
  testkit::Record link() const { return practice.row(links::kSftpTable, {{"location", "NTH"}}); }

  // Being a member, it is constructed before the constructor body asks it for settings and an
  // account.
  testkit::SftpServer server;

 private:
  // Takes the list by value and extends it, so that derived fixtures name just their own tables.
  static std::vector<std::string> withLinkTables(std::vector<std::string> tables) {
    tables.push_back(links::kSftpTable);
    tables.push_back("vlabconfig");
    return tables;
  }
};

}  // namespace connector
