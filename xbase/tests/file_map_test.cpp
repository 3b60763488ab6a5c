// Reads of a file through its view: what another handle writes, grows or cuts off is what the next read gives.
#include <sys/mman.h>
#include <sys/wait.h>

#include <csignal>

#include "xbase/file.h"
#include "xbase/tests/support.h"

namespace xb::test {
namespace {

class FileView : public EngineTest {
 protected:
  FileView() {
    File made = File::create(path);
    made.write(0, std::string(8192, 'a'));
  }
  const fs::path path = file("f.bin");
};

TEST_F(FileView, AReadSeesWhatAnotherHandleWroteAndWhereTheFileGrew) {
  const File reader = File::open(path);
  File writer = File::open(path);
  ASSERT_EQ(reader.read(4090, 10), std::string(10, 'a'));  // the pages are in the view now

  writer.write(4093, "bcd");  // across a page boundary
  EXPECT_EQ(reader.read(4090, 10), "aaabcdaaaa");
  writer.write(8190, "xyz12345");  // past the size that the reader knew
  const struct Case {
    uint64_t offset;
    size_t size;
    std::string expected;
  } cases[] = {{8190, 8, "xyz12345"}, {8196, 10, "45"}, {8198, 4, ""}, {20000, 4, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    EXPECT_EQ(reader.read(c.offset, c.size), c.expected);
  }
  char into[4];
  EXPECT_EQ(reader.read(8194, into, sizeof into), 4u);
  EXPECT_EQ(std::string(into, 4), "2345");
}

TEST_F(FileView, AFileShortenedUnderTheReaderReadsAsShortAsItIs) {
  const File reader = File::open(path);
  File writer = File::open(path);
  ASSERT_EQ(reader.read(6000, 4), "aaaa");
  // The reader still takes the file for 8192 bytes long: its next reads touch pages that are gone.
  writer.truncate(100);
  EXPECT_EQ(reader.read(6000, 4), "");
  EXPECT_EQ(reader.read(96, 10), "aaaa");
  writer.write(6000, "back");  // the hole reads as zero bytes
  EXPECT_EQ(reader.read(5998, 6), std::string("\0\0back", 6));
}

// A handle that holds its file alone asks the system for no size: it must know the end from the file as it found it
// and from its own writes and cuts, and read exactly what lies before it, through a view of its own or one it made.
TEST_F(FileView, AHandleThatHoldsItsFileAloneKnowsItsEndFromItsOwnWrites) {
  for (const bool made : {false, true}) {
    SCOPED_TRACE(made ? "made" : "opened");
    File alone = made ? File::recreate(file("g.bin")) : File::open(path);
    if (made) {
      alone.write(0, std::string(8192, 'a'));
      alone.mapForReads();
    }
    alone.holdAlone();
    EXPECT_EQ(alone.size(), 8192u);
    EXPECT_EQ(alone.read(8188, 10), "aaaa");
    alone.write(8192, "bcdef");
    EXPECT_EQ(alone.size(), 8197u);
    EXPECT_EQ(alone.read(8190, 10), "aabcdef");
    alone.truncate(8194);
    EXPECT_EQ(alone.size(), 8194u);
    EXPECT_EQ(alone.read(8190, 10), "aabc");
    EXPECT_EQ(alone.read(9000, 4), "");
    alone.write(8200, "z");  // past the end: the gap reads as zero bytes
    EXPECT_EQ(alone.read(8192, 20), std::string("bc\0\0\0\0\0\0z", 9));
    EXPECT_EQ(File::open(alone.path()).read(8192, 20), alone.read(8192, 20));
  }
}

// Under AddressSanitizer, whose handler was there before the views' guard, the fault is reported and ends the
// process with exit status 1.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

TEST_F(FileView, ABusErrorOutsideAReadStillEndsTheProcess) {
  const File reader = File::open(path);
  ASSERT_EQ(reader.read(0, 1), "a");  // the views' guard is in place
  const auto endedByTheFault = [](int status) {
    if (kSanitized) return WIFEXITED(status) && WEXITSTATUS(status) == 1;
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGBUS;
  };
  EXPECT_EXIT(
      {
        const MappedFile whole(reader);
        const volatile char* const bytes = whole.bytes().data();
        File::open(path).truncate(0);
        std::exit(bytes[5000] == 'a' ? 3 : 4);
      },
      endedByTheFault, kSanitized ? "AddressSanitizer: BUS" : "");
}

}  // namespace
}  // namespace xb::test
