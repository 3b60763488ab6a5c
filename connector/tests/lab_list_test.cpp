/*
 * Tests how a lab list on the server becomes the vlabconfig rows of one location. Each download
 * test offers a JSON file with a chosen modification time, runs DownloadConfig, closes the
 * session's tables and then reads the rows back. The stored configtime and the local copy together
 * decide whether a list is fetched again. Several tests therefore check that configtime moves on
 * after a complete run and stays as it was after a failed one. The fixture's three starting rows
 * are what the expected lab codes build on.
 */
#include "connector/lab_list.h"

#include "connector/tests/lab_exchange.h"
#include "platform/json.h"
#include "xbase/text.h"

namespace connector {
namespace {

namespace fs = std::filesystem;
using platform::Json;
using testing::ElementsAre;
using testing::IsEmpty;
using testkit::Holds;

constexpr char kCopy[] = "syncwell\\NTH\\lablist.json";

// Mixes the spellings that the reader has to cope with. The boolean true and the text "true " with
// a trailing blank are both read as true, but "True" with a capital is read as false, as the first
// test expects for claimavi. The padded "  yes  " is stored as "yes".
Json lab(const std::string& code, const std::string& status, std::vector<std::string> supplies = {}) {
  Json one = Json::object();
  one.append("supplier_code", "ESS");
  one.append("lab_code", code);
  one.append("lab_description", "Lab " + code);
  one.append("available", Json::boolean(true));
  one.append("cancellation_available", "true ");
  one.append("claim_available", "True");
  one.append("image_file", code + ".png");
  one.append("lab_account_code", "ACC-" + code);
  one.append("allow_drop_ship_to", "  yes  ");
  one.append("agreement_status", status);
  Json types = Json::array();
  for (const std::string& supply : supplies) types.append(Json(supply));
  one.append("product_supply_type", types);
  return one;
}

std::string list(std::vector<Json> labs) {
  Json file = Json::object();
  file.append("order_page_message", "Order by noon");
  file.append("enable_syncwell_ordering", Json::boolean(true));
  Json destinations = Json::array();
  for (Json& one : labs) destinations.append(std::move(one));
  file.append("order_destinations", destinations);
  return file.indented();
}

class LabList : public LabExchange {
 protected:
  // NL1 is there to be updated and NTH's GONE to be deleted by a list that lacks it. The GONE of
  // STH already carries isexpired, so it would disappear too if the clean-up were not limited to
  // the location being run.
  LabList() : LabExchange({"vClCode", "vTesComputer"}) {
    practice.add("vlabconfig", {{"location", "NTH"}, {"labcode", "NL1"}, {"agstatus", "Pending"}});
    practice.add("vlabconfig", {{"location", "NTH"}, {"labcode", "GONE"}, {"agstatus", "Approved"}});
    practice.add("vlabconfig", {{"location", "STH"}, {"labcode", "GONE"}, {"isexpired", true}});
  }

  // The remote time as the connector writes it.
  std::string remoteTime(int seconds) const {
    // Built with the same clock and day-first order as the stored text, because configtime is
    // compared as text and not as a time.
    return xb::ttoc(program.clock.localTime(moment(seconds)), {.order = xb::DateOrder::Dmy});
  }

  // Gives the codes in table order, so the expectations also show that new labs come after the
  // existing ones.
  std::vector<xb::Value> nthLabs() const { return practice.column("vlabconfig", "labcode", {{"location", "NTH"}}); }
};

// One list covers an update, two additions, a deletion and an entry that is no object and is
// skipped. Codes are compared with their case, so nl1 becomes a lab of its own beside NL1.
TEST_F(LabList, TheListBecomesTheLocationsLabs) {
  Json renamed = lab("NEW", "Approved", {"FRAME", "UNCUT", "EDGE_TO_SIZE", "OTHER"});
  renamed.set("image_file", "../../Quorlex.ini");
  offer("config/lablist.json", list({lab("NL1", "None"), renamed, lab("nl1", "Declined"), Json("not a lab")}));

  DownloadConfig(ctx, "NTH");
  session.closeAll();

  EXPECT_THAT(nthLabs(), ElementsAre("NL1", "NEW", "nl1"));
  // The list says "None" for this lab, and the stored "Pending" survives it. With no approval,
  // enable stays false.
  EXPECT_THAT(practice.row("vlabconfig", {{"labcode", "NL1"}}), Holds({{"agstatus", "Pending"},
                                                                       {"enable", false},
                                                                       {"labdesc", "Lab NL1"},
                                                                       {"supcode", "ESS"},
                                                                       {"avail", true},
                                                                       {"available", "YES"},
                                                                       {"cancelavi", true},
                                                                       {"claimavi", false},
                                                                       {"imagename", "NL1.png"},
                                                                       {"acccode", "ACC-NL1"},
                                                                       {"dropship", "yes"},
                                                                       {"suptype", ""},
                                                                       {"isexpired", false}}));
  // A newly approved lab starts enabled. The suptype text has its own fixed order, Edge, Uncut,
  // Frame, whatever the order in the list, and OTHER adds nothing to it.
  EXPECT_THAT(practice.row("vlabconfig", {{"labcode", "NEW"}}), Holds({{"agstatus", "Approved"},
                                                                       {"enable", true},
                                                                       {"imagename", ""},
                                                                       {"isframe", true},
                                                                       {"isuncut", true},
                                                                       {"isedge", true},
                                                                       {"ispair", false},
                                                                       {"suptype", "Edge,Uncut,Frame"},
                                                                       {"createdate", program.clock.now()}}));
  EXPECT_THAT(practice.row("vlabconfig", {{"labcode", "nl1"}}), Holds({{"agstatus", "Declined"}}));
  EXPECT_THAT(practice.row("vlabconfig", {{"location", "STH"}}), Holds({{"labcode", "GONE"}, {"isexpired", true}}));
  EXPECT_THAT(link(), Holds({{"ordermess", "Order by noon"}, {"ordenable", true}, {"configtime", remoteTime(0)}}));
  EXPECT_THAT(sftpLog(), ElementsAre("The image file '../../Quorlex.ini' of the lab NEW is no plain file name: not "
                                     "kept"));

  // The practice switches the approved lab off; a later list that still approves it leaves it so.
  practice.update("vlabconfig", {{"labcode", "NEW"}}, {{"enable", false}});
  // The later moment is needed: with the time of the first list this one would be skipped. It
  // names NEW alone, so NL1 and nl1 are deleted.
  offer("config/lablist.json", list({lab("NEW", "Approved")}), moment(60));
  DownloadConfig(ctx, "NTH");
  session.closeAll();
  EXPECT_THAT(nthLabs(), ElementsAre("NEW"));
  EXPECT_EQ(practice.row("vlabconfig", {{"labcode", "NEW"}})["enable"], false);
  EXPECT_EQ(link()["configtime"], remoteTime(60));
}

// The list is judged by its time and not by its contents, as long as the local copy exists.
TEST_F(LabList, AnUnchangedListIsSkippedUnlessItsCopyIsGone) {
  offer("config/lablist.json", list({lab("NL1", "Approved")}));
  DownloadConfig(ctx, "NTH");
  session.closeAll();
  ASSERT_THAT(nthLabs(), ElementsAre("NL1"));

  offer("config/lablist.json", list({lab("NL2", "Approved")}));  // the same time
  DownloadConfig(ctx, "NTH");
  session.closeAll();
  EXPECT_THAT(nthLabs(), ElementsAre("NL1"));

  // Without the copy the equal time no longer counts, and NL2 from the second offer finally
  // replaces NL1.
  fs::remove(practice.path(kCopy));
  DownloadConfig(ctx, "NTH");
  session.closeAll();
  EXPECT_THAT(nthLabs(), ElementsAre("NL2"));
}

// The stored time differs from the folder's, so a download is attempted. When it fails, the labs,
// the stored time and the earlier copy must all stay as they were; applying the copy would have
// brought in OLD.
TEST_F(LabList, AnOldCopyIsNotAppliedWhenTheDownloadFails) {
  practice.writeFile(kCopy, list({lab("OLD", "Approved")}));
  practice.update(links::kSftpTable, {{"location", "NTH"}}, {{"configtime", "01/01/26 10:00:00 AM"}});
  // A folder of that name has a time on the server, but cannot be downloaded.
  fs::create_directories(server.home() / "config" / "lablist.json");

  DownloadConfig(ctx, "NTH");
  session.closeAll();
  EXPECT_THAT(nthLabs(), ElementsAre("NL1", "GONE"));
  EXPECT_EQ(link()["configtime"], "01/01/26 10:00:00 AM");
  EXPECT_EQ(practice.readFile(kCopy), list({lab("OLD", "Approved")}));
}

// Deletion comes last, so an error in the middle leaves GONE in place. The time is not stored
// either, which makes the next run take up the same list again.
TEST_F(LabList, AListThatStopsHalfWayDeletesNothingAndIsAppliedAgain) {
  Json broken = lab("NL2", "Approved");
  broken = Json::parse(broken.indented());
  Json withoutTypes = Json::object();
  // Copies all fields but product_supply_type, so that NL2 fails while it is being read, after NL1
  // has gone through.
  for (size_t index = 0; index < broken.size(); ++index) {
    if (broken.nameAt(index) != "product_supply_type") withoutTypes.append(broken.nameAt(index), broken.at(index));
  }
  offer("config/lablist.json", list({lab("NL1", "Approved"), withoutTypes}));
  DownloadConfig(ctx, "NTH");
  session.closeAll();
  // NL2 was added before its missing field stopped the run, so its row remains.
  EXPECT_THAT(nthLabs(), ElementsAre("NL1", "GONE", "NL2"));
  EXPECT_THAT(program.shown, IsEmpty()) << "the notice goes to the screen alone";
  EXPECT_EQ(link()["configtime"], "");

  offer("config/lablist.json", "{\"order_page_message\": \"x\"}", moment(5));
  // A list without order_destinations raises an error that leaves DownloadConfig, so guarded has
  // to return a value. The incomplete lab above raised nothing that reached the test.
  EXPECT_FALSE(runtime::guarded(ctx, [&] { DownloadConfig(ctx, "NTH"); }) == std::nullopt);
  offer("config/lablist.json", "{\"order_destinations\": [", moment(6));
  EXPECT_FALSE(UpdateConfig(ctx, "NTH"));
  session.closeAll();
  EXPECT_THAT(nthLabs(), ElementsAre("NL1", "GONE", "NL2"));
  EXPECT_EQ(link()["configtime"], "");
  EXPECT_EQ(sftpLog().size(), 1u);
}

// Simulates a second program that holds vlabconfig and adds the same lab while this run waits. The
// run has to look for NL9 again once it gets the table, and fill the row it finds instead of
// appending another.
TEST_F(LabList, ALabThatAnotherRunAddsMeanwhileIsNotAddedTwice) {
  offer("config/lablist.json", list({lab("NL9", "Approved")}));
  xb::WorkArea& theirs = other.use("data\\vlabconfig");
  // A copy of the factory, because the replacement below would otherwise call itself.
  const auto make = ctx.makeSftpClient;
  int connections = 0;
  ctx.makeSftpClient = [&, make] {  // the second one fetches the list, after the labs were marked
    if (++connections == 2 && !theirs.lockFile()) ADD_FAILURE() << "the other run cannot lock the table";
    return make();
  };
  program.clock.afterSleep = [&] {
    // Three is the fixture's own number of rows. After the append there are four, so further
    // sleeps do not add NL9 again.
    if (theirs.reccount() == 3) theirs.append({{"location", "NTH"}, {"labcode", "NL9"}});
    theirs.unlock();
  };
  DownloadConfig(ctx, "NTH");
  other.closeAll();
  session.closeAll();
  // Without a wait the other run would never have added its row, and the test would prove nothing.
  EXPECT_GT(program.clock.slept.count(), 0) << "the run waited for the table";
  EXPECT_THAT(nthLabs(), ElementsAre("NL9"));
  EXPECT_THAT(practice.row("vlabconfig", {{"labcode", "NL9"}}), Holds({{"agstatus", "Approved"}, {"enable", true}}));
}

// The DISABLE_LEGACY supply type puts "N" in the picklist of the supplier's code without an sckey.
// The code that has one keeps its empty picklist.
TEST_F(LabList, ApprovedLabsHideTheirLegacyContactLensCodes) {
  practice.add("vClCode", {{"supplier", "ESS"}, {"clcode", "NEW"}, {"sckey", "k"}});
  practice.add("vClCode", {{"supplier", "ESS"}, {"clcode", "OLD"}, {"picklistl", true}});
  offer("config/lablist.json", list({lab("NL1", "Approved", {"DISABLE_LEGACY"})}));
  DownloadConfig(ctx, "NTH");
  session.closeAll();
  EXPECT_THAT(practice.column("vClCode", "picklist"), ElementsAre("", "N"));
  EXPECT_EQ(platform::listFiles(practice.path("syncwell\\data"), "*.dbf").size(), 1u);
}

TEST_F(LabList, TheTimeOfTheList) {
  // STH has no link row in this fixture, and its time reads as empty text.
  EXPECT_EQ(ReadConfigFileTime(ctx, "STH"), "");
  vUpdateConfigFileTime(ctx, "NTH", "21/12/26 04:16:05 PM");
  EXPECT_EQ(ReadConfigFileTime(ctx, "NTH"), "21/12/26 04:16:05 PM");
}

}  // namespace
}  // namespace connector
