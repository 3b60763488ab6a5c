#include "connector/images.h"

#include "connector/tests/lab_exchange.h"
#include "xbase/text.h"

namespace connector {
namespace {

namespace fs = std::filesystem;
using testing::ElementsAre;
using testing::IsEmpty;

class Images : public LabExchange {
 protected:
  Images() : LabExchange({}) {}

  xb::DateTime remoteTime(int seconds) const {
    return xb::ctot(xb::ttoc(program.clock.localTime(moment(seconds)), {.order = xb::DateOrder::Dmy}),
                    {.order = xb::DateOrder::Dmy});
  }
  std::string local(const std::string& name) const { return practice.readFile("syncwell\\images\\" + name); }
};

TEST_F(Images, LabLogosAreFetchedWhenTheyChangedOrAreGone) {
  practice.add("vlabconfig", {{"location", "NTH"}, {"labcode", "A"}, {"imagename", "a.png"}});
  practice.add("vlabconfig", {{"location", "STH"}, {"labcode", "B"}, {"imagename", "b.png"}});
  practice.add("vlabconfig", {{"location", "NTH"}, {"labcode", "C"}, {"imagename", "not-there.png"}});
  practice.add("vlabconfig", {{"location", "NTH"}, {"labcode", "D"}, {"imagename", "../Quorlex.ini"}});
  practice.add("vlabconfig", {{"location", "NTH"}, {"labcode", "E"}});
  offer("images/a.png", "logo a");
  offer("images/b.png", "logo b");
  offer("Quorlex.ini", "planted");

  EXPECT_TRUE(DownloadSupImages(ctx, "NTH"));
  session.closeAll();
  EXPECT_EQ(local("a.png"), "logo a");
  EXPECT_EQ(local("b.png"), "logo b");
  EXPECT_NE(practice.readFile("Quorlex.ini"), "planted");
  EXPECT_THAT(practice.column("vlabconfig", "imagedate"),
              ElementsAre(remoteTime(0), remoteTime(0), xb::DateTime{}, xb::DateTime{}, xb::DateTime{}));
  EXPECT_THAT(log(), ElementsAre("The image file '../Quorlex.ini' of the lab D is no plain file name: not fetched"));

  offer("images/a.png", "logo a, same time");
  offer("images/b.png", "logo b, changed", moment(90));
  EXPECT_TRUE(DownloadSupImages(ctx, "NTH"));
  session.closeAll();
  EXPECT_EQ(local("a.png"), "logo a");
  EXPECT_EQ(local("b.png"), "logo b, changed");
  EXPECT_EQ(practice.row("vlabconfig", {{"labcode", "B"}})["imagedate"], remoteTime(90));

  fs::remove(practice.path("syncwell\\images\\a.png"));
  EXPECT_TRUE(DownloadSupImages(ctx, "NTH"));
  EXPECT_EQ(local("a.png"), "logo a, same time");

  practice.update(links::kSftpTable, {{"location", "NTH"}}, {{"prikey", ""}});
  EXPECT_FALSE(DownloadSupImages(ctx, "NTH"));
}

TEST_F(Images, ServerImagesAreKeptPerLocation) {
  offer("images/tessor_welcome.png", "welcome");
  offer("images/tessor_cancel_manual.png", "cancel", moment(30));

  EXPECT_TRUE(DownloadServerImages(ctx, "NTH"));
  session.closeAll();
  EXPECT_EQ(local("NTH\\tessor_welcome.png"), "welcome");
  EXPECT_EQ(local("NTH\\tessor_cancel_manual.png"), "cancel");
  EXPECT_FALSE(practice.exists("syncwell\\images\\NTH\\tessor_setup_electronic_ordering.png"));
  EXPECT_THAT(link(), testkit::Holds(
                          {{"imgdate", remoteTime(0)}, {"stimgdate", xb::DateTime{}}, {"climgdate", remoteTime(30)}}));

  offer("images/tessor_welcome.png", "welcome, same time");
  offer("images/tessor_cancel_manual.png", "cancel, changed", moment(60));
  EXPECT_TRUE(DownloadServerImages(ctx, "NTH"));
  session.closeAll();
  EXPECT_EQ(local("NTH\\tessor_welcome.png"), "welcome");
  EXPECT_EQ(local("NTH\\tessor_cancel_manual.png"), "cancel, changed");
  EXPECT_EQ(link()["climgdate"], remoteTime(60));
  EXPECT_THAT(sftpLog(), IsEmpty());
}

TEST_F(Images, ABlankLocationKeepsItsServerImagesBesideTheLogos) {
  openBlankLocation();
  offer("images/tessor_welcome.png", "welcome");
  EXPECT_TRUE(DownloadServerImage(ctx, "   ", "imgdate", "tessor_welcome.png"));
  EXPECT_EQ(local("tessor_welcome.png"), "welcome");
  EXPECT_TRUE(DownloadLogoFile(ctx, "   ", "tessor_welcome.png"));
}

}  // namespace
}  // namespace connector
