/*
 * Tests the contact lens job export on one waiting job, from its row to the posted record. The
 * shared clinical fixture supplies the fake cloud, the practice and the copy folder. The tests
 * cover an accepted job, one that stops waiting unsent, one that fails before the count, and the
 * forms in which a caller may give the number.
 */
#include "export/cl_job.h"

#include "export/tests/clinical_fixture.h"
#include "export/tests/record_members.h"

namespace exporter {
namespace {

using testing::IsEmpty;
using testing::SizeIs;
using testkit::Holds;

// The number is stored right-aligned in seven characters, so a row is found here only with the
// leading blanks.
const xb::FieldValues kTheJob = {{"location", "STH"}, {"o6jobnum", "     77"}};

// A waiting job 77 at STH of a patient whom the cloud knows; the switch on at the other location only.
class ClJobExport : public ClinicalExport {
 protected:
  // The job starts with one attempt and an older time, so the tests can tell a value that was left
  // alone from one that was set anew.
  ClJobExport() : ClinicalExport({"vc6Order", "vClCode", "vSupplir"}, "syncwell\\clJob") {
    practice.add("vc6Order", {{"location", "STH"},
                              {"o6jobnum", "     77"},
                              {"refnum", "     12"},
                              {"sendcount", 1},
                              {"modified", testkit::dateTime("2026-12-01 08:00:00")},
                              {"lupload", true}});
  }

  Outcome send(const char* number = "77") { return exportClJob(ctx, number, "STH"); }
  testkit::Record job() const { return practice.row("vc6Order", kTheJob); }
};

TEST_F(ClJobExport, PostsTheJobFlatWithEveryMemberAppended) {
  // Some codes are stored in other capitals than in their tables: "acuvue" for "ACUVUE" and "ess"
  // for "ESS". "NONE" has no row in vClCode. The job carries "contuloid" and "tulojobid" and is
  // still sent, so neither of them marks it as one to hold back.
  practice.update("vc6Order", kTheJob,
                  {{"rlensname", "acuvue"},
                   {"llensname", "NONE"},
                   {"clean", "MPS"},
                   {"clean1", "MPS"},
                   {"rstatus", "NOR"},
                   {"rlab", "ess"},
                   {"o6optom", "JD"},
                   {"comment", "Zo\xEB"},
                   {"emaillog", "sent"},
                   {"clwcsurl", "https://example.invalid/x"},
                   {"contuloid", "s-1"},
                   {"tulojobid", "j-77"},
                   {"totprice", 80}});
  practice.addAll("vCode", {{{"group", "CS"}, {"code", "MPS"}, {"descptn", "Multi-purpose"}},
                            {{"group", "6S"}, {"code", "NOR"}, {"descptn", "Not ordered"}}});
  practice.add("vClCode", {{"clcode", "ACUVUE"}, {"cldesc", "Acuvue Oasys"}});
  practice.add("vSupplir", {{"sup_code", "ESS"}, {"sup_name", "Lens House"}});
  practice.add("vDoctor", {{"code", "JD"}, {"gname", "Jane"}, {"sname", "Doe"}});

  EXPECT_EQ(send(), Outcome::Sent);

  ASSERT_THAT(cloud.requests(), SizeIs(1));
  EXPECT_EQ(cloud.requests()[0].path, "/api/quorlex/contact_lens_job_record/");
  EXPECT_EQ(recordMembers(lastPosted()), goldenMembers("cl_job.json"));
  EXPECT_THAT(copies(), SizeIs(1));
  EXPECT_THAT(job(), Holds({{"lupload", false}, {"sendcount", 2}, {"modified", "2026-12-21 16:16:05"}}));
}

TEST_F(ClJobExport, AJobOfACloudConsultUsesAnAttemptAndStopsWaitingUnsent) {
  // This field alone keeps the job from being posted. The attempt goes from 1 to 2 while the time
  // stays at 08:00, so the time belongs to an accepted post.
  practice.update("vc6Order", kTheJob, {{"ocontuloid", "c-9"}});
  EXPECT_TRUE(cljobjson(ctx, "77", "STH"));
  EXPECT_THAT(job(), Holds({{"lupload", false}, {"sendcount", 2}, {"modified", "2026-12-01 08:00:00"}}));
  EXPECT_THAT(cloud.requests(), IsEmpty());
  EXPECT_THAT(copies(), IsEmpty());
}

TEST_F(ClJobExport, AJobThatIsNotWaitingIsNotCounted) {
  practice.update("vc6Order", kTheJob, {{"lupload", false}});
  EXPECT_FALSE(cljobjson(ctx, "77", "STH"));
  // Job 78 does not exist. Both failures leave the count of job 77 at 1, so the waiting mark is
  // checked before the attempt is counted.
  EXPECT_FALSE(cljobjson(ctx, "78", "STH"));
  EXPECT_THAT(job(), Holds({{"sendcount", 1}}));
  EXPECT_THAT(cloud.requests(), IsEmpty());
}

// The number is aligned in the width of the field that the tag is built on, whatever its caller's form.
TEST_F(ClJobExport, ANumberShorterThanItsFieldFindsItsJob) {
  for (const char* number : {"77", " 77 ", "     77"}) {
    // Each accepted send clears the waiting mark, so the next form of the number needs it set
    // again.
    practice.update("vc6Order", kTheJob, {{"lupload", true}});
    EXPECT_EQ(send(number), Outcome::Sent) << number;
  }
  // The record carries the number without the blanks of its field.
  EXPECT_EQ(platform::Json::parse(lastPosted()).text("job_number"), "77");
}

}  // namespace
}  // namespace exporter
