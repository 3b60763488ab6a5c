// A workstation of the practice reaching the tables through a real Samba server, as the main program does.
#include "platform/file_server.h"
#include "platform/files.h"
#include "testkit/samba_server.h"
#include "xbase/tests/support.h"

namespace xb::test {
namespace {

using testkit::SambaServer;
using testkit::SmbWorkstation;
using Access = SmbWorkstation::Access;
using Sharing = SmbWorkstation::Sharing;

// Locks lie at offsets far past this small table's data, counted down from the header's: record 1
// is at 0x7FFFFFFD and record 2 at 0x7FFFFFFC. Both sides have to use the same bytes, or neither
// would stop the other.
constexpr uint64_t kHeader = 0x7FFFFFFE;
constexpr uint64_t record(uint32_t recno) { return kHeader - recno; }

class Samba : public EngineTest {
 protected:
  // Three blank rows, closed again so that each test opens the table in its own mode. The callback
  // looks at fileServer when it is called, so a test can put another one there and change the
  // answer.
  Samba() {
    table("t", {{"n", 'N', 2}}, {{}, {}, {}});
    session.closeAll();
    session.settings().openElsewhere = [this](const fs::path& path) { return !fileServer->opensOf(path).empty(); };
  }

  std::vector<uint64_t> refusedOfWorkstation(const std::vector<uint64_t>& bytes) const {
    std::vector<SmbWorkstation::Range> ranges;
    for (const uint64_t byte : bytes) ranges.push_back({byte});
    return SmbWorkstation::refusedLocks(server, "t.dbf", ranges);
  }

  // Must stand before fileServer, whose initialiser reads this server's configuration.
  SambaServer server{folder.path()};
  std::unique_ptr<platform::FileServer> fileServer = platform::sambaFileServer(server.configuration());
};

TEST_F(Samba, AWorkstationsRecordAndAppendLocksStopOurs) {
  // The workstation holds record 2 and the header. Record 1 stays free for us, the file lock fails
  // because of record 2, and the append fails on the header's byte and leaves the count at 3.
  SmbWorkstation workstation(server, "t.dbf", Access::ReadWrite, Sharing::All, {{record(2)}, {kHeader}});
  WorkArea& area = session.use("t");
  EXPECT_TRUE(area.lockRecord());
  area.skip();
  EXPECT_FALSE(area.lockRecord());
  EXPECT_EQ(errorOf([&] { area.replace("n", 5); }), err::RecordInUse);
  EXPECT_FALSE(area.lockFile());
  EXPECT_EQ(errorOf([&] { area.append(); }), err::FileInUse);
  EXPECT_EQ(area.reccount(), 3u);

  workstation.release();
  EXPECT_TRUE(area.lockRecord());
  area.append();
  EXPECT_EQ(area.reccount(), 4u);
}

TEST_F(Samba, OurLocksStopTheWorkstations) {
  // The exclusive open further down asks the server who has the table open, and that needs the
  // status tool to run.
  if (!SambaServer::statusToolRuns()) GTEST_SKIP() << SambaServer::kStatusToolNeedsRoot;
  WorkArea& area = session.use("t");
  ASSERT_TRUE(area.lockRecord());
  EXPECT_THAT(refusedOfWorkstation({record(1), record(2), kHeader}), ElementsAre(record(1)));
  // The file lock covers record bytes even past the last row, as 100000 shows, but leaves the
  // header's byte free. Exclusive use, tried next, takes that one too.
  ASSERT_TRUE(area.lockFile());
  EXPECT_THAT(refusedOfWorkstation({record(1), record(3), record(100000), kHeader}),
              ElementsAre(record(1), record(3), record(100000)));
  session.closeAll();

  session.use("t", kExclusive);
  EXPECT_THAT(refusedOfWorkstation({record(2), kHeader}), ElementsAre(record(2), kHeader));
  // Samba keeps no share mode for our exclusive use, so the workstation still opens the table; it cannot lock.
  EXPECT_TRUE(SmbWorkstation::canOpen(server, "t.dbf", Access::ReadWrite, Sharing::All));
  session.closeAll();
  EXPECT_THAT(refusedOfWorkstation({record(2), kHeader}), IsEmpty());
}

// How the main program opens a table: shared, for reading only, and exclusively.
struct OpenCase {
  const char* what;
  Access access;
  Sharing sharing;
};

TEST_F(Samba, AnyOpenOfAWorkstationKeepsOurExclusiveOpenOut) {
  if (!SambaServer::statusToolRuns()) GTEST_SKIP() << SambaServer::kStatusToolNeedsRoot;
  const std::string before = platform::readFile(file("t.dbf"));
  for (const OpenCase& open :
       {OpenCase{"shared", Access::ReadWrite, Sharing::All}, OpenCase{"read only", Access::Read, Sharing::All},
        OpenCase{"exclusive", Access::ReadWrite, Sharing::None}}) {
    SCOPED_TRACE(open.what);
    {
      // Holds the table until the end of the block; the exclusive open after it must then succeed.
      const SmbWorkstation workstation(server, "t.dbf", open.access, open.sharing);
      // The open is refused before pack() gets an area to work on, and drop() is refused as well.
      // The comparison of the file's bytes at the end shows that neither changed the table.
      EXPECT_EQ(errorOf([&] { session.pack(session.use("t", kExclusive)); }), err::FileAccessDenied);
      EXPECT_EQ(errorOf([&] { session.drop("t"); }), err::FileAccessDenied);
      EXPECT_EQ(errorOf([&] { session.use("t"); }), 0) << "a shared open goes on beside it";
      session.closeAll();
    }
    EXPECT_EQ(errorOf([&] { session.use("t", kExclusive); }), 0) << "once it has closed the table";
    session.closeAll();
  }
  EXPECT_EQ(platform::readFile(file("t.dbf")), before);
}

TEST_F(Samba, TheContainerIsKeptAsATableIs) {
  if (!SambaServer::statusToolRuns()) GTEST_SKIP() << SambaServer::kStatusToolNeedsRoot;
  session.createContainer("practice");
  session.closeContainer();
  SmbWorkstation workstation(server, "practice.dbc", Access::ReadWrite, Sharing::All);
  EXPECT_EQ(errorOf([&] { session.openContainer("practice", OpenMode::Exclusive); }), err::FileAccessDenied);
  // The workstation that keeps the exclusive open out lets this shared one through. Exclusive use
  // succeeds once it has released the container.
  session.openContainer("practice", OpenMode::Shared);
  session.closeContainer();
  workstation.release();
  session.openContainer("practice", OpenMode::Exclusive);
}

// The server keeps share modes to itself: the file system shows nothing of a workstation's open, and only the
// server's own records tell our exclusive open about it.
TEST_F(Samba, OnlyTheServersRecordsShowAnOpenTable) {
  if (!SambaServer::statusToolRuns()) GTEST_SKIP() << SambaServer::kStatusToolNeedsRoot;
  SmbWorkstation workstation(server, "t.dbf", Access::ReadWrite, Sharing::None);
  EXPECT_FALSE(SmbWorkstation::canOpen(server, "t.dbf", Access::Read, Sharing::All)) << "another workstation";

  // Without the callback there is nobody to ask, so the exclusive open succeeds beside a
  // workstation that shares nothing. The server's records, read next, do show that open and the
  // sharing it refuses.
  session.settings().openElsewhere = {};
  EXPECT_EQ(errorOf([&] { session.use("t", kExclusive); }), 0);
  session.closeAll();

  const std::vector<platform::ClientOpen> opens = fileServer->opensOf(file("t.dbf"));
  ASSERT_EQ(opens.size(), 1u);
  EXPECT_GT(opens[0].serverProcess, 0);
  EXPECT_FALSE(opens[0].othersMayRead || opens[0].othersMayWrite || opens[0].othersMayDelete);
  EXPECT_THAT(fileServer->opensOf(file("other.dbf")), IsEmpty());
  EXPECT_THAT(platform::noFileServer()->opensOf(file("t.dbf")), IsEmpty());
}

TEST_F(Samba, AServerThatCannotTellKeepsExclusiveOpensOut) {
  EXPECT_THROW(platform::sambaFileServer(file("missing.conf"))->opensOf(file("t.dbf")), std::runtime_error);
  EXPECT_THROW(platform::sambaFileServer(server.configuration(), file("smbstatus"))->opensOf(file("t.dbf")),
               std::runtime_error);
  // A server that cannot answer throws, and the session has to treat that as a table open
  // elsewhere: exclusive use is refused, while a shared open goes on.
  fileServer = platform::sambaFileServer(file("missing.conf"));
  EXPECT_EQ(errorOf([&] { session.use("t", kExclusive); }), err::FileAccessDenied);
  EXPECT_EQ(errorOf([&] { session.use("t"); }), 0);
}

}  // namespace
}  // namespace xb::test
